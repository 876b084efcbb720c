/*
 * Fills a service field from a list of this computer's services. A missing manager, a failed
 * connect or a failed enumeration shows a critical message and leaves the field alone. The names
 * go into a multi-selection list in a modal dialog. On OK, the selected names, in list order,
 * replace the field's text, joined by ";".
 */
#include "console/ui/service_picker.h"

#include "console/ui/ui_seam.h"
#include "console/ui/widget_text.h"
#include "platform/service_manager.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace wdl::console {

void PickLocalServices(QWidget* parent, QLineEdit* field) {
    static const std::string kSuffix = ".service";
    std::vector<std::string> names;
    auto manager = svc::OpenLocalServiceManager();
    const bool listed =
        manager && manager->Connect() && manager->Enumerate([&](const svc::ServiceEntry& e) {
            std::string n = e.name;
            // Only a name longer than the suffix is cut: "ssh.service" becomes "ssh", while a bare
            // ".service" stays whole.
            if (n.size() > kSuffix.size() &&
                n.compare(n.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
                n.resize(n.size() - kSuffix.size());
            names.push_back(n);
            return true;
        });
    if (!listed) {
        UiSeam::get().message(parent, QObject::tr("Unable to list the services of this computer"),
                              QMessageBox::Critical);
        return;
    }
    QDialog pick(parent);
    pick.setWindowTitle(QObject::tr("Services"));
    auto* list = Named(new QListWidget(&pick), "units");
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const std::string& n : names)
        list->addItem(Q(n));
    auto* v = new QVBoxLayout(&pick);
    v->addWidget(list);
    v->addWidget(OkCancel(&pick));
    if (UiSeam::get().exec(pick) != QDialog::Accepted) return;
    QStringList chosen;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) chosen << list->item(i)->text();
    // Two picks give "cron;ssh". Picking none, or cancelling, leaves the old text.
    if (!chosen.isEmpty()) field->setText(chosen.join(QLatin1Char(';')));
}

} // namespace wdl::console
