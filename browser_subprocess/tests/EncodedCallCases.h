#pragma once

// QzJs_get_encode texts and what the encoded-call parser makes of them: the
// native parser's tests and the page's (under the real engine) share it.
namespace bridgecases {

struct EncodedCall
{
    const char* json;
    bool accepted;
    // The pairs, "type=value" joined by "|", when accepted.
    const char* pairs;
};

inline const EncodedCall kEncodedCalls[] = {
    {R"([{"type":"a","value":{"k":1}},{"type":"b","value":{}}])", true, R"(a={"k":1}|b={})"},
    {R"([{"type":"n","value":5}])", true, "n={}"},
    {R"([{"type":"s","value":{"z":"x","a":[1,2]}}])", true, R"(s={"a":[1,2],"z":"x"})"},
    {R"([{"type":"","value":{}}])", false, ""},
    {R"([{"value":{}}])", false, ""},
    {R"([{"type":"a"}])", false, ""},
    {R"([{"type":7,"value":{}}])", false, ""},
    {R"([{"type":"a","value":{}},3])", false, ""},
    {R"([])", false, ""},
    {R"({"type":"a","value":{}})", false, ""},
    {R"([{"type":"a","value":{})", false, ""},
    {"", false, ""},
};

} // namespace bridgecases
