#include "ui/tray/tray_menu.h"

#include "resources/string_table.h"
#include "pagekit/messages.h"

namespace {
QString Text(unsigned id) {
    return QString::fromStdString(resources::LoadString(id));
}
} // namespace

CTrayMenu::CTrayMenu(std::function<void(platform::UINT)> command, QWidget* parent)
    : QMenu(parent), command_(std::move(command)) {
    AddItem(cmd::ToggleMain, tr("Hide/Show &Main Dialog"));
    AddItem(cmd::ToggleToolbar, tr("Hide/Show &Toolbar"));
    AddItem(cmd::PauseResume, tr("&Pause/Resume"));
    addSeparator();
    AddItem(cmd::StartChromium, tr("Start &Chromium"));
    AddItem(cmd::StartFirefox, tr("Start &Firefox"));
    AddItem(cmd::StartIe, tr("Start &Internet Explorer"));
    AddItem(cmd::StartNetscape, tr("Start Netscape Na&vigator"));
    items_[cmd::StartIe]->setVisible(false);
    items_[cmd::StartNetscape]->setVisible(false);
    addSeparator();
    AddItem(cmd::Options, tr("&Options"));
    AddItem(cmd::Help, tr("H&elp"));
    AddItem(cmd::HomePage, tr("&Tarnwick Home Page"));
    AddItem(cmd::Update, tr("&Update"));
    AddItem(cmd::About, tr("&About Tarnwick..."));
    addSeparator();
    AddItem(cmd::Close, tr("&Close Tarnwick"));
    connect(this, &QMenu::aboutToShow, this, &CTrayMenu::Opening);
}

void CTrayMenu::AddItem(platform::UINT id, const QString& text) {
    QAction* action = addAction(text);
    connect(action, &QAction::triggered, this, [this, id] { command_(id); });
    items_[id] = action;
}

QAction* CTrayMenu::Item(platform::UINT id) const {
    auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
}

void CTrayMenu::UpdateTexts(bool paused, bool mainHidden, bool toolbarShown, bool toolbarExists) {
    items_[cmd::PauseResume]->setText(Text(paused ? 108 : 107));
    items_[cmd::ToggleMain]->setText(Text(mainHidden ? 106 : 105));
    items_[cmd::ToggleToolbar]->setText(Text(toolbarShown ? 257 : 256));
    items_[cmd::ToggleToolbar]->setEnabled(toolbarExists);
}

void CTrayMenu::ShowBrowsers(const std::vector<Browser>& browsers) {
    const std::map<platform::UINT, char> mnemonics = {{cmd::StartChromium, 'C'},
                                                       {cmd::StartFirefox, 'F'},
                                                       {cmd::StartIe, 'I'},
                                                       {cmd::StartNetscape, 'v'}};
    for (const Browser& browser : browsers) {
        QAction* item = Item(browser.command);
        if (item == nullptr)
            continue;
        const bool standIn = browser.command == cmd::StartIe || browser.command == cmd::StartNetscape;
        QString name = QString::fromStdString(browser.name);
        // The usual access key where the name has its letter.
        const auto key = mnemonics.find(browser.command);
        if (key != mnemonics.end()) {
            const qsizetype at = name.indexOf(QLatin1Char(key->second));
            if (at >= 0)
                name.insert(at, QLatin1Char('&'));
        }
        item->setText(browser.installed || standIn ? tr("Start %1").arg(name)
                                                   : tr("Start %1 (not installed)").arg(name));
        item->setEnabled(browser.installed);
        item->setVisible(browser.installed || !standIn);
    }
}
