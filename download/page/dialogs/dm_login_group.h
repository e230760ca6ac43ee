#pragma once

#include "app/options.h"

#include <QGroupBox>

#include <string>

class QLineEdit;
class QRadioButton;

/// The "Login" group of the task dialogs: "&Anonymous" shows a read-only name and password
/// (the anonymous login), "Aut&horized" an editable name and a masked password. The
/// authorised pair is kept apart, so that switching to Anonymous and back restores it.
class CDmLoginGroup : public QGroupBox {
    Q_OBJECT

  public:
    explicit CDmLoginGroup(QWidget* parent = nullptr);

    /// Shows a login. For Anonymous, `user` and `password` are what the read-only fields
    /// show (the anonymous pair is put in when the name is not "anonymous" already, unless
    /// `keepAnonymousPair`).
    void SetLogin(bool anonymous, const std::string& user, const std::string& password,
                  bool keepAnonymousPair = false);
    bool IsAnonymous() const;
    /// The visible pair.
    std::string User() const;
    std::string Password() const;

    QRadioButton* AnonymousButton() const { return anonymous_; }
    QRadioButton* AuthorizedButton() const { return authorized_; }
    QLineEdit* UserEdit() const { return user_; }
    QLineEdit* PasswordEdit() const { return password_; }

  private:
    void ShowMode(bool anonymous);
    void Fill(bool anonymous);

    QRadioButton* anonymous_;
    QRadioButton* authorized_;
    QLineEdit* user_;
    QLineEdit* password_;
    QString anonymousUser_;
    QString anonymousPassword_;
    QString authorizedUser_;
    QString authorizedPassword_;
    bool shownAnonymous_ = true;
};

/// The login of an anonymous FTP session.
inline constexpr const char* kAnonymousUser = "anonymous";
