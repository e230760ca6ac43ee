#pragma once

#include "ui/options/base_options_page.h"

/// The "Favorites" page: the navigated history and the automatic bookmark rules.
class COptionsPage4 : public CBaseOptionsPage {
    Q_OBJECT

  public:
    explicit COptionsPage4(QWidget* parent = nullptr);
};
