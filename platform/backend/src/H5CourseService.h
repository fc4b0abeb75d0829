#pragma once

#include "Router.h"
#include "SeedData.h"

#include <string>

namespace backend {

// The courseware page of the seeded web (H5) courses: a small page of ours
// that speaks the web boards' page protocol, drawn on a canvas.
//
//  GET  /h5course/<classId>/index.html   the page; 404 unless classId names a seeded course
//  GET  /h5course/<classId>/course.js    with "h5" {"pages": N}; any other file is 404.
//
// Threads: every handler may run on any server thread; it only reads the seed.
class H5CourseService
{
public:
    explicit H5CourseService(const SeedData& seed);
    void Register(Router& router);

    // The page files as served: "index.html" and "course.js"; empty for any
    // other name.
    static std::string PageFile(const std::string& name);

private:
    void HandlePage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
};

} // namespace backend
