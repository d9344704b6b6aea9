#pragma once

class QWidget;

namespace veltaro {

// Makes the stock window's own widgets known to assistive technology (screen readers, automation
// tools): a plain top-level widget as a window, the banner as a link, the login panel as a group
// named by its caption, the status bar with its two panels and the fields, whose editing keeps
// their rules. Installed once at application start, before any window is built. A window with
// widgets of its own installs its own factory beside this one: Qt asks the last installed first,
// and each answers only for the classes it knows.
void installAccessibleInterfaces();

// Gives every field that a label stands beside (its buddy) the label's caption as accessible name,
// without the "(*)" mark and the colon; a field whose label carries the mark is described as
// required.
void nameFieldsAfterLabels(QWidget *window);

} // namespace veltaro
