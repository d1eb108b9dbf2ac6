// What screen readers are told each of the window's own widgets is: the window a frame, a label a
// label, a picture a picture. Qt knows them only as plain widgets, which readers take for fillers.
#pragma once

namespace toolkit {
void InstallAccessibleRoles();  // once is enough; later calls do nothing
}  // namespace toolkit
