// What screen readers are told each of the window's own widgets is: the window a frame, a label a
// label, a picture a picture (Qt knows them only as plain widgets, which readers take for
// fillers), and a mode radio a radio button in the group of the window's radios (Qt would tell of
// a check box, as of any push button that stays pressed).
#pragma once

namespace toolkit {
void InstallAccessibleRoles();  // once is enough; later calls do nothing
}  // namespace toolkit
