// "..." beside the services of the Reboot/Restart page lists this
// computer's units, here from a systemd mock on a private system bus.
#include "console/ui/action_pages.h"
#include "tests/checks/systemd_bus.h"
#include "tests/console/ui_fixture.h"
#include "tests/support/harness.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace wdl::console {
namespace {

using namespace test;

// The mock systemd bus must be running before the window fixture is built. A missing tool skips
// the test; any other start failure fails it.
class ServicesListTest : public WindowFixture {
  protected:
    void SetUp() override {
        if (!bus_.Start()) {
            if (bus_.Missing()) GTEST_SKIP() << bus_.Reason();
            FAIL() << bus_.Reason();
        }
        // The base SetUp runs only after the bus is up, so a skipped test builds no window.
        WindowFixture::SetUp();
    }
    wdl::test::SystemdMockBus bus_;
};

TEST_F(ServicesListTest, ChosenUnitsFillTheServicesWithoutTheirSuffix) {
    // Turning on restart-on-failure and naming localhost as the computer is what the check below
    // expects to enable the "..." button.
    Node(kMail)->RestartServiceOnFailure = 1;
    Node(kMail)->RestartThisComputer = "localhost";
    // The sheet is built directly with the same arguments the window would use. Page 4 is the
    // Reboot/Restart page.
    ItemSheet sheet(win_.get(), "Server Properties", *Node(kMail), {dir_.path(), prefs_});
    auto* page = dynamic_cast<CPropPageServerRestart*>(sheet.page(4));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->listServices->isEnabled());

    wdl::test::ScopedEnv env("DBUS_SYSTEM_BUS_ADDRESS", bus_.Address());
    std::vector<std::string> shown;
    // Records every unit name the picker offers and selects only "running" and "frozen". The names
    // are compared without any suffix.
    seam_.onDialog<QDialog>([&](QDialog& d) {
        auto* units = d.findChild<QListWidget*>("units");
        ASSERT_NE(units, nullptr);
        for (int i = 0; i < units->count(); ++i) {
            shown.push_back(units->item(i)->text().toStdString());
            const QString t = units->item(i)->text();
            units->item(i)->setSelected(t == "running" || t == "frozen");
        }
        d.accept();
    });
    page->listServices->click();
    // "stopped" is offered too, although it is not chosen.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "stopped"), shown.end());
    // The two chosen units are joined by ";", giving "frozen;running".
    EXPECT_EQ(page->services->text(), "frozen;running");

    // No bus: a message, and the services stay.
    wdl::test::ScopedEnv dead("DBUS_SYSTEM_BUS_ADDRESS", bus_.DeadAddress());
    page->listServices->click();
    // The seam caught no other message during the test, so this is the only text.
    EXPECT_EQ(seam_.texts(),
              std::vector<std::string>{"Unable to list the services of this computer"});
    EXPECT_EQ(page->services->text(), "frozen;running");
}

} // namespace
} // namespace wdl::console
