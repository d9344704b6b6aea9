#pragma once

class QWidget;

namespace veltaro {

// Makes the window's own widgets known to assistive technology (screen readers, automation
// tools): the window as a window, the banner as a link, the login panel as a group named by its
// caption, the status bar with its two panels and the fields, whose editing keeps their rules. Safe
// to call any number of times; each of those widgets calls it before anything asks for its
// interface.
void installAccessibleInterfaces();

// Gives every field that a label stands beside (its buddy) the label's caption as accessible name,
// without the "(*)" mark and the colon; a field whose label carries the mark is described as
// required.
void nameFieldsAfterLabels(QWidget *window);

} // namespace veltaro
