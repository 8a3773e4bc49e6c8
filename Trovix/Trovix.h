// The product class: the host app's entry point into the SDK and the holder
// of the one current terminal for the life of the process.
//
// The product object is made by the first call that reaches it
// (`initializeWithTerminal`, `instance`, `currentTerminal`, and through them
// everything that asks for the current terminal). That first call decides the
// terminal for good: later initialisations are ignored, and a first call with
// no terminal leaves the SDK without one. That first call also adds the
// classes of the SDK's layers above the core to the local store's class table
// (registerStoredClasses), so that every stored transaction restores as it
// was. Host apps therefore initialise the SDK before anything else, and
// before they open the store. Creation is guarded by a run-once; everything
// else runs on the caller's (main) thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trovix {

class TrovixManager;
class TVXTerminal;

class Trovix {
public:
    // On the first call only: makes the product object and initialises it
    // with `terminal`. Every call returns that one object.
    static std::shared_ptr<Trovix> initializeWithTerminal(std::shared_ptr<TVXTerminal> terminal);
    static std::shared_ptr<Trovix> instance();
    static std::shared_ptr<TVXTerminal> currentTerminal();
    // "CFBundleShortVersionString" of the SDK's own bundle; nothing when absent.
    static std::optional<std::string> currentVersion();
    // Adds the stored classes of the reader layer, the gateway SDK and the
    // gateway edition to the store's class table (the core's own are there
    // from the start). Run once per process; later calls change nothing.
    // The first initialisation calls it; a program that uses the store
    // without starting the SDK calls it before it opens the store. True when
    // every class is in the table (a refusal is logged). Any thread.
    static bool registerStoredClasses();
    // For tests that run one after another in one process: the product
    // object stays (whoever holds it keeps it) without a terminal or manager,
    // and the next initialisation decides the terminal again, as the first
    // call of a fresh process does.
    static void resetForTesting();

    void initialiseWithTerminal(std::shared_ptr<TVXTerminal> terminal);

    std::shared_ptr<TVXTerminal> terminal() const;
    void setTerminal(std::shared_ptr<TVXTerminal> terminal);
    std::shared_ptr<TrovixManager> manager() const;
    void setManager(std::shared_ptr<TrovixManager> manager);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<TVXTerminal> terminal_;
    std::shared_ptr<TrovixManager> manager_;
};

}  // namespace trovix
