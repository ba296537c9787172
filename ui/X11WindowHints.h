#pragma once

class QWidget;

namespace tonehark {

// On X11, asks the window manager for a fixed dialog frame that the
// toolkit's window flags cannot ask for: a title bar with a close box only
// (no window menu and so no icon there, no resize handles), moving and
// closing but no resizing, no task-bar entry, and no window icon at all.
// The window is given its native window here; call before it is shown.
// Under any other window system it does nothing.
void AskForFixedDialogFrame(QWidget& window);

}  // namespace tonehark
