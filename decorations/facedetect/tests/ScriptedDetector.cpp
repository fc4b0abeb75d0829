/*
 * Stands in for the detector library: the exported entry points funnel into one responder, which
 * logs the call, takes the next queued answer and writes it into the caller's result area in the
 * layout the engine parses. Log, queue and counters are globals without a lock, so a test calls
 * Reset first and keeps to one thread at a time.
 */
#include "ScriptedDetector.h"

#include "facedetect/facedetect.h"

#include <cstring>
#include <deque>

namespace scripted {

namespace {
std::vector<Call> g_calls;
std::deque<Answer> g_answers;
int g_closes = 0;
int g_landmarkReleases = 0;
} // namespace

int* Respond(int kind, unsigned char* result, unsigned char* gray, int width, int height, int stride,
             int minSize, int maxSize, int landmarks, int last)
{
    Call call{kind, width, height, stride, minSize, maxSize, landmarks, last, {}};
    // Copies the pixels row by row, leaving out the padding between width and stride, so the log
    // stays valid after the caller reuses its buffer.
    for (int y = 0; y < height; ++y) {
        call.gray.insert(call.gray.end(), gray + std::size_t(y) * stride,
                         gray + std::size_t(y) * stride + width);
    }
    g_calls.push_back(std::move(call));
    scripted::Answer answer;
    if (!g_answers.empty()) {
        answer = g_answers.front();
        g_answers.pop_front();
    }
    // The call is already logged and the answer used up by now, so a failed call counts like the
    // others.
    if (answer.null) {
        return nullptr;
    }
    // A set count may disagree with the records: 5 with one record writes 5 but fills only the
    // first slot.
    const std::int32_t count = answer.count != -1 ? answer.count : std::int32_t(answer.records.size());
    std::memcpy(result, &count, 4);
    for (std::size_t i = 0; i < answer.records.size(); ++i) {
        // Record 0 starts at byte 4, record 1 at byte 288.
        std::memcpy(result + 4 + 284 * i, &answer.records[i], 284);
    }
    return reinterpret_cast<int*>(result);
}

void Reset()
{
    g_calls.clear();
    g_answers.clear();
    g_closes = 0;
    g_landmarkReleases = 0;
}
void Queue(const scripted::Answer& answer)
{
    g_answers.push_back(answer);
}
const std::vector<Call>& Calls()
{
    return g_calls;
}
int Closes()
{
    return g_closes;
}

void CountClose()
{
    ++g_closes;
}

int LandmarkReleases()
{
    return g_landmarkReleases;
}

void CountLandmarkRelease()
{
    ++g_landmarkReleases;
}

} // namespace scripted

extern "C" {
int* facedetect_frontal_Optimize(unsigned char* r, unsigned char* g, int w, int h, int s, float, int, int mn,
                                 int mx, int l, int last)
{
    return scripted::Respond(0, r, g, w, h, s, mn, mx, l, last);
}
int* facedetect_frontal_surveillance_Optimize(unsigned char* r, unsigned char* g, int w, int h, int s, float,
                                              int, int mn, int mx, int l, int last)
{
    return scripted::Respond(1, r, g, w, h, s, mn, mx, l, last);
}
int* facedetect_multiview_reinforce_Optimize(unsigned char* r, unsigned char* g, int w, int h, int s, float,
                                             int, int mn, int mx, int l, int last)
{
    return scripted::Respond(2, r, g, w, h, s, mn, mx, l, last);
}
int Close_detectface(void)
{
    scripted::CountClose();
    return 0;
}
int facedetect_release_landmarks(void)
{
    scripted::CountLandmarkRelease();
    return 0;
}
}
