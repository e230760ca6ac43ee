#pragma once

#include <string>

/// The 95 family's modem statistics need each modem's logging switched on. At start-up the
/// monitor looks whether any modem lacks it and, while "Modem logging prompt" is on, offers
/// to turn it on.
class CModemLogging {
  public:
    /// The whole check with its questions and messages.
    void Check();

    /// Whether any modem has logging off; `error` tells that a key could not be opened.
    bool IsNeeded(bool& error) const;
    /// Turns logging on for every modem (with a log path where none is set); false when a
    /// write failed.
    bool TurnOn() const;
};
