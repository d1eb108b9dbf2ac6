// Which display the window goes to. Centring the window, seeing it minimised and raising it on
// request work on an X server only: in a Wayland session that has one (Xwayland), the window goes
// there. With no X server it is a Wayland window. A platform the user chose always wins.
#pragma once

namespace toolkit {

// While it lives, the toolkit made picks the X server where there is one; the environment is
// left as it was afterwards.
class X11WhereThereIsOne {
 public:
  X11WhereThereIsOne();
  ~X11WhereThereIsOne();
  X11WhereThereIsOne(const X11WhereThereIsOne&) = delete;
  X11WhereThereIsOne& operator=(const X11WhereThereIsOne&) = delete;
  // The X server was asked for, with the Wayland display in reserve.
  bool Chosen() const { return chosen_; }

 private:
  bool chosen_ = false;
};

}  // namespace toolkit
