#pragma once

// Shorthands for the header binding of a record's context (CSvcDataBase):
// Out: a request puts its context into the header; In: a reply takes the
// header's context; Both: a record used in both directions.

#include "imora/Record.h"
#include "imora/SvcData.h"

#define IMORA_CONTEXT_OUT(Type)                                                                              \
    imora::Header(&Type::context, imora::HeaderField::Context, imora::HeaderFlow::Out)
#define IMORA_CONTEXT_IN(Type)                                                                               \
    imora::Header(&Type::context, imora::HeaderField::Context, imora::HeaderFlow::In)
#define IMORA_CONTEXT_BOTH(Type)                                                                             \
    imora::Header(&Type::context, imora::HeaderField::Context, imora::HeaderFlow::Both)
