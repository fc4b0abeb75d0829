/*
 * Serves two fixed texts under the path of a course. HandlePage splits the path into class id and
 * file name, looks the id up in the seed and takes the text from PageFile; the id only decides
 * between the page and a 404, since the text is the same for each course.
 */
#include "H5CourseService.h"

#include "BackendLog.h"
#include "H5CoursePages.h"

#include <Poco/URI.h>

namespace backend {

// m_seed is a reference, so the seed must outlive this service.
H5CourseService::H5CourseService(const SeedData& seed) : m_seed(seed) {}

void H5CourseService::Register(Router& router)
{
    router.AddPrefix("GET", "/h5course/", [this](auto& rq, auto& rs) { HandlePage(rq, rs); });
}

std::string H5CourseService::PageFile(const std::string& name)
{
    if (name == "index.html") {
        return kH5CourseIndex;
    }
    if (name == "course.js") {
        return kH5CourseScript;
    }
    return std::string();
}

void H5CourseService::HandlePage(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    const std::string path = Poco::URI(request.getURI()).getPath();
    const std::string rest = path.substr(std::string("/h5course/").size());
    // The split is at the first slash: "12/course.js" gives "12" and "course.js", while
    // "12/a/course.js" gives the name "a/course.js", which PageFile does not know.
    const size_t slash = rest.find('/');
    const std::string classText = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    const std::string name = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    bool known = false;
    if (!classText.empty() && classText.size() <= 20 &&
        classText.find_first_not_of("0123456789") == std::string::npos) {
        const uint64_t classId = std::stoull(classText);
        for (const Course& course : m_seed.courses) {
            // A course with no H5 pages does not count, even when its classId matches.
            known = known || (course.classId == classId && course.h5Pages > 0);
        }
    }
    // An empty body stands for an unknown course as well as an unknown name, so one 404 covers
    // both.
    const std::string body = known ? PageFile(name) : std::string();
    if (body.empty()) {
        Log("H5Course", "no courseware page \"" + path + "\"");
        SendJsonError(response, 404, "no such courseware page");
        return;
    }
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType(name == "course.js" ? "application/javascript; charset=utf-8"
                                                : "text/html; charset=utf-8");
    response.set("Cache-Control", "no-store");
    response.setContentLength(static_cast<std::streamsize>(body.size()));
    response.send().write(body.data(), static_cast<std::streamsize>(body.size()));
}

} // namespace backend
