// Where a lower part of the program finds the window it reports to: the
// program's own, which the main window installs when it is created and
// removes when it goes, or one that a test or tool installs over it. A part
// with neither installed simply has no window to talk to; nothing falls
// back to a global window.
#pragma once

namespace orv
{

template <class T> class THostSlot
{
  public:
    // The installed one, else the program's, else null.
    T *Get() const { return instalado_ ? instalado_ : programa_; }
    void SetPrograma(T *host) { programa_ = host; }
    void Set(T *host) { instalado_ = host; }

  private:
    T *programa_ = nullptr;
    T *instalado_ = nullptr;
};

} // namespace orv
