// "..." beside a service field: this computer's services to choose from.
#pragma once

class QLineEdit;
class QWidget;

namespace wdl::console {

// Lists the services of this computer (systemd units over the system bus,
// shown without ".service"); the chosen ones, joined with ";", replace the
// field's text, which stays when none is chosen. A message when the list
// cannot be read.
void PickLocalServices(QWidget* parent, QLineEdit* field);

} // namespace wdl::console
