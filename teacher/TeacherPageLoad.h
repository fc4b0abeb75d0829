#pragma once

// The load-error rule the teacher's own pages share.
namespace TeacherPageLoad {

// Codes from -400 to -200 are the engine's certificate and HTTP failures:
// they always end the load and show the page, whichever frame failed.
inline bool ErrorShowsPage(int errorCode)
{
    return errorCode >= -400 && errorCode <= -200;
}

} // namespace TeacherPageLoad
