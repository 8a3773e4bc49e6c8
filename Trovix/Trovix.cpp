#include "Trovix/Trovix.h"

#include "Nebrik/core-sdk/src/sdk/GatewaySdkClasses.h"
#include "Platform/Resources/Bundle.h"
#include "Trovix/Core/Manager/TrovixManager.h"
#include "Trovix/Core/Reader/TVXReaderModelClasses.h"
#include "Trovix/Core/Terminal/TVXTerminal.h"
#include "Trovix/Gandrel/TVXGandrelClasses.h"

namespace trovix {

namespace {

// Whether the product object has had its first initialisation; false again
// after resetForTesting.
std::mutex& initialisationMutex() {
    static std::mutex mutex;
    return mutex;
}
bool& initialised() {
    static bool flag = false;
    return flag;
}

}  // namespace

std::shared_ptr<Trovix> Trovix::initializeWithTerminal(std::shared_ptr<TVXTerminal> terminal) {
    // A function-local static makes the one object; the lock is the run-once
    // guard of its initialisation: concurrent first calls initialise it once,
    // and only the first call's terminal is used.
    static const std::shared_ptr<Trovix> product = [] {
        // Before anything can reach the store.
        registerStoredClasses();
        return std::make_shared<Trovix>();
    }();
    std::lock_guard lock(initialisationMutex());
    if (!initialised()) {
        product->initialiseWithTerminal(std::move(terminal));
        initialised() = true;
    }
    return product;
}

void Trovix::resetForTesting() {
    auto product = instance();
    std::lock_guard lock(initialisationMutex());
    product->setTerminal(nullptr);
    product->setManager(nullptr);
    initialised() = false;
}

std::shared_ptr<Trovix> Trovix::instance() { return initializeWithTerminal(nullptr); }

std::shared_ptr<TVXTerminal> Trovix::currentTerminal() { return instance()->terminal(); }

std::optional<std::string> Trovix::currentVersion() {
    const platform::Value* v = platform::Bundle::sdkBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (!v || !v->ifText()) return std::nullopt;
    return *v->ifText();
}

bool Trovix::registerStoredClasses() {
    static const bool registered = [] {
        // Each layer registers its own classes; all three run whatever one answers.
        const bool readers = registerReaderModelClasses();
        const bool gatewaySdk = registerGatewaySdkClasses();
        const bool edition = registerGandrelClasses();
        return readers && gatewaySdk && edition;
    }();
    return registered;
}

void Trovix::initialiseWithTerminal(std::shared_ptr<TVXTerminal> terminal) {
    setTerminal(std::move(terminal));
    setManager(TrovixManager::manager());
}

std::shared_ptr<TVXTerminal> Trovix::terminal() const {
    std::lock_guard lock(mutex_);
    return terminal_;
}

void Trovix::setTerminal(std::shared_ptr<TVXTerminal> terminal) {
    std::lock_guard lock(mutex_);
    terminal_ = std::move(terminal);
}

std::shared_ptr<TrovixManager> Trovix::manager() const {
    std::lock_guard lock(mutex_);
    return manager_;
}

void Trovix::setManager(std::shared_ptr<TrovixManager> manager) {
    std::lock_guard lock(mutex_);
    manager_ = std::move(manager);
}

}  // namespace trovix
