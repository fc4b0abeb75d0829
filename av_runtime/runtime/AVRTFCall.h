#pragma once

// A call bound to a member of its target with private copies of the
// arguments, to be run on a framework worker. Each parameter is stored as
// its decayed type: values and pointers as they are, a referenced value as a
// copy that the member receives by reference, a string by value as a copy
// handed over afresh. Move-only holders (owned strings, arrays, references)
// are moved in and free what they hold when the call is destroyed unrun.

#include "base/FCall.h"

#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace avrt {

template <class Target, class Method, class... Stored> class AVRTFCall final : public FCall
{
public:
    template <class... Args>
    AVRTFCall(Target* target, Method method, Args&&... args)
        : m_target(target), m_method(method), m_args(std::forward<Args>(args)...)
    {
    }

    long Invoke() override
    {
        return std::apply(
            [this](Stored&... args) { return static_cast<long>((m_target->*m_method)(args...)); }, m_args);
    }

private:
    Target* m_target;
    Method m_method;
    std::tuple<Stored...> m_args;
};

// Null when memory runs out (then the arguments moved in are freed).
template <class T, class U, class R, class... P, class... A>
FCall* BindCall(U* target, R (T::*method)(P...), A&&... args)
{
    static_assert(sizeof...(P) == sizeof...(A), "one argument per parameter");
    return new (std::nothrow)
        AVRTFCall<T, R (T::*)(P...), std::decay_t<P>...>(target, method, std::forward<A>(args)...);
}

} // namespace avrt

namespace avrt {

class IAVRTFrameWork;

// The texts a caller logs when its send is refused or its call fails.
struct SendTexts
{
    const char* refused;
    const char* failed;
};

// Sends call to the call worker and waits: E_FAIL (logging refused under
// caller) when it did not run, E_FAIL (logging failed) when it returned a
// negative result, else S_OK. A refused call is destroyed here; a null call
// gives E_FAIL without a line.
long SendAdapterCall(IAVRTFrameWork* framework, FCall* call, const char* caller, const SendTexts& texts);

} // namespace avrt
