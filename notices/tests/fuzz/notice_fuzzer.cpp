// The notice window's reading of what the relay hands it: any text, JSON or
// not. Each decoded notice then goes through the usage report, which reads
// back what the model kept of it.
#include "panel/AssistantModel.h"

#include <QString>
#include <cstdint>

namespace {

class Recorder : public AssistantController
{
public:
    void notify(const AssistantEvent& event) override { last = event; }
    AssistantEvent last;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AssistantModel model;
    Recorder recorder;
    model.setController(&recorder);
    model.SetIpcMsg(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)));
    const AssistantNotice& notice = recorder.last.notice;
    for (const AssistantButton& button : notice.buttons) {
        model.reportMetric(2, notice.messageId, notice.businessScene, button.id, button.label, button.url,
                           button.action, QStringLiteral("ok"));
    }
    return 0;
}
