// A property of a record whose fields share the record's one lock (`mutex_`):
// getter `name()` (a copy), setter `Setter(value)`, initial value.
#pragma once

#include <mutex>

#define EMVDEVICE3_PROPERTY(Type, name, Setter, initial) \
public:                                                  \
    Type name() const {                                  \
        std::lock_guard lock(mutex_);                    \
        return name##_;                                  \
    }                                                    \
    void Setter(Type value) {                            \
        std::lock_guard lock(mutex_);                    \
        name##_ = std::move(value);                      \
    }                                                    \
                                                         \
private:                                                 \
    Type name##_ = initial;
