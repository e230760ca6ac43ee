#pragma once

#include "platform/dde/ddeml.h"

/// One open conversation that Netscape holds with a DDE server of the program.
class CDDEConversation {
  public:
    explicit CDDEConversation(platform::HCONV conv) : conv(conv) {}
    platform::HCONV Handle() const { return conv; }

  private:
    platform::HCONV conv;
};
