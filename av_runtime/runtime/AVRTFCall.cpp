#include "runtime/AVRTFCall.h"

#include "base/LogBase.h"
#include "runtime/AVRTFrameWork.h"

namespace avrt {

long SendAdapterCall(IAVRTFrameWork* framework, FCall* call, const char* caller, const SendTexts& texts)
{
    if (call == nullptr || framework == nullptr) {
        delete call;
        return com::E_FAIL;
    }
    long hr = com::E_FAIL;
    if (framework->SendCall(kCallWorker, call, &hr) == 0) {
        detail::LogStatement("[ERROR]", caller, __LINE__, "%s", texts.refused);
        delete call;
        return com::E_FAIL;
    }
    if (hr < 0) {
        detail::LogStatement("[ERROR]", caller, __LINE__, "%s", texts.failed);
        return com::E_FAIL;
    }
    return com::S_OK;
}

} // namespace avrt
