#pragma once

#include <memory>

class KTCompareResults;
class QByteArray;
class QObject;
class KTItemContainer;
class KTUserDefaults;
class QWidget;

// What every stage reaches through its link to the main window's controller: the window, the
// Photo List (one item container) and the results of the last comparison. The main window's
// controller adopts it; stages hold it without owning it.
//
// Threads: GUI thread only.
class KTMainController {
public:
    virtual ~KTMainController() = default;

    virtual QWidget *window() const = 0;
    virtual KTItemContainer *itemsContainer() const = 0;
    // Null before the first successful comparison.
    virtual std::shared_ptr<KTCompareResults> compareResults() const = 0;
    // The settings the stages read and write.
    virtual KTUserDefaults &userDefaults() const = 0;
    // Sends a command along the application's responder chain (a stage asking for the
    // preferences, say); false when nobody performs it.
    virtual bool sendCommand(const QByteArray &command, QObject *sender) {
        (void)command;
        (void)sender;
        return false;
    }
};
