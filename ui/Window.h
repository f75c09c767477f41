// Window handles of the shell layer: small numbers that stand for a top-level widget, the
// way the dialogs' owner and the folder dialog's own window are passed around. A handle
// stays valid as long as its widget lives; a destroyed widget's handle names nothing.
#pragma once

#include "ui/ShellItems.h"

class QWidget;

namespace tevrano::ui {

// The handle of a widget, made on first use; 0 for nullptr.
WindowHandle HandleOf(QWidget* widget);
// The widget of a handle, or nullptr when it is 0, unknown or destroyed.
QWidget* WidgetOf(WindowHandle handle);
// Gives the window of a handle the keyboard focus (activates it). Unknown handles: no-op.
void SetFocus(WindowHandle handle);

}  // namespace tevrano::ui
