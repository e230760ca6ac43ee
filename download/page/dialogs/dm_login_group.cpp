/*
 * Shows a login as either an anonymous or an authorised name and password in the same two fields.
 * Each mode has its own stored pair, and shownAnonymous_ tells which one the fields hold now. A
 * click on a button runs ShowMode, which saves the authorised texts and then calls Fill; SetLogin
 * stores the pairs itself and calls Fill directly.
 */
#include "download/page/dialogs/dm_login_group.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

CDmLoginGroup::CDmLoginGroup(QWidget* parent) : QGroupBox(tr("Login"), parent) {
    anonymous_ = new QRadioButton(tr("&Anonymous"));
    authorized_ = new QRadioButton(tr("Aut&horized"));
    user_ = new QLineEdit;
    password_ = new QLineEdit;
    auto* userLabel = new QLabel(tr("User &name:"));
    auto* passwordLabel = new QLabel(tr("&Password:"));
    userLabel->setBuddy(user_);
    passwordLabel->setBuddy(password_);
    auto* grid = new QGridLayout(this);
    grid->addWidget(anonymous_, 0, 0);
    grid->addWidget(authorized_, 0, 1);
    grid->addWidget(userLabel, 1, 0);
    grid->addWidget(user_, 1, 1);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(password_, 2, 1);
    grid->setColumnStretch(1, 1);
    // Checked before the connection is made, so ShowMode does not run here and Fill is called by
    // hand below.
    anonymous_->setChecked(true);
    anonymousUser_ = kAnonymousUser;
    anonymousPassword_ = COptions::kDefaultDmPassword;
    Fill(true);
    // One connection serves both directions, because the buttons exclude each other and this one
    // toggles on either change.
    connect(anonymous_, &QRadioButton::toggled, this, [this](bool on) { ShowMode(on); });
}

// SetLogin(true, "guest", "x") shows "anonymous" with the default password, while with
// keepAnonymousPair it shows "guest" and "x". An anonymous login leaves the stored authorised pair
// untouched, so a later switch to Authorized shows that pair.
void CDmLoginGroup::SetLogin(bool anonymous, const std::string& user, const std::string& password,
                             bool keepAnonymousPair) {
    anonymousUser_ = kAnonymousUser;
    anonymousPassword_ = COptions::kDefaultDmPassword;
    if (anonymous && (keepAnonymousPair || user == kAnonymousUser)) {
        anonymousUser_ = QString::fromStdString(user);
        anonymousPassword_ = QString::fromStdString(password);
    }
    if (!anonymous) {
        authorizedUser_ = QString::fromStdString(user);
        authorizedPassword_ = QString::fromStdString(password);
    }
    // Without the blockers, going from a shown authorised login to Anonymous would run ShowMode
    // and store the field texts over the authorised pair.
    const QSignalBlocker blockA(anonymous_);
    const QSignalBlocker blockB(authorized_);
    (anonymous ? anonymous_ : authorized_)->setChecked(true);
    Fill(anonymous);
}

void CDmLoginGroup::ShowMode(bool anonymous) {
    if (anonymous == shownAnonymous_)
        return;
    // Keep what was typed for the authorised login before the fields change.
    if (!shownAnonymous_) {
        authorizedUser_ = user_->text();
        authorizedPassword_ = password_->text();
    }
    // Comes after the save, since Fill overwrites both fields and shownAnonymous_.
    Fill(anonymous);
}

void CDmLoginGroup::Fill(bool anonymous) {
    shownAnonymous_ = anonymous;
    user_->setReadOnly(anonymous);
    password_->setReadOnly(anonymous);
    // Masked also for Anonymous: the anonymous password is a setting the user may have
    // made a real one.
    password_->setEchoMode(QLineEdit::Password);
    user_->setText(anonymous ? anonymousUser_ : authorizedUser_);
    password_->setText(anonymous ? anonymousPassword_ : authorizedPassword_);
}

bool CDmLoginGroup::IsAnonymous() const {
    return anonymous_->isChecked();
}

// For Anonymous this is the anonymous name, not an empty text.
std::string CDmLoginGroup::User() const {
    return user_->text().toStdString();
}

std::string CDmLoginGroup::Password() const {
    return password_->text().toStdString();
}
