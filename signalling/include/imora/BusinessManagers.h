#pragma once

#include "imora/ImoraExport.h"

// The library registers its managers with CTransactSvc when it is loaded.
// Code that replaced a factory (tests) puts the library's own back with
// this call, before the next CTransactSvc::Init.

namespace imora {

IMORA_API void RegisterBusinessManagers();

} // namespace imora
