#pragma once

// Result codes of the component layer: 32-bit values, negative for failures,
// with the values that components and their hosts compare against.

#include <cstdint>

namespace com {

using HRESULT = std::int32_t;

constexpr HRESULT MakeResult(std::uint32_t bits)
{
    return static_cast<HRESULT>(bits);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeResult(0x80040111u);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeResult(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeResult(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeResult(0x80040202u);

// What a thread stop that had to give up on its thread returns (the wait's
// time-out code).
constexpr HRESULT WAIT_TIMEOUT_RESULT = 258;

constexpr bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}

constexpr bool Failed(HRESULT hr)
{
    return hr < 0;
}

} // namespace com
