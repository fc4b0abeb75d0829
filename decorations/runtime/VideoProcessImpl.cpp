/*
 * Loads the face overlay library from the program's own folder, creates one overlay object from it
 * and passes video frames and beauty settings to that object. LoadOverlay comes first;
 * SetVideoFormat then sets the overlay up for a frame size and keeps the colour type and
 * orientation that ProcessVideoFrame hands on with each frame. ProcessVideoFrame also reports
 * whether a face was found and whether it moved. UnloadOverlay destroys the object before it
 * closes the library.
 */
#include "DecorateRuntimeObject.h"
#include "report/ReportRealLogManager.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------- overlay binding

std::string CVideoProcessImpl::ProgramFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return std::string();
    }
    std::string exe(path, std::size_t(n));
    const std::size_t slash = exe.rfind('/');
    // Cuts the file name off: "/opt/app/bin" gives "/opt/app". An empty result makes LoadOverlay
    // fail.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

com::HRESULT CVideoProcessImpl::LoadOverlay()
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        return com::E_FAIL;
    }
    return LoadOverlayFrom(folder + "/" + kOverlayFile);
}

com::HRESULT CVideoProcessImpl::LoadOverlayFrom(const std::string& path)
{
    // Never a bare name: the loader would search the library path and the
    // working folder for it.
    struct stat info
    {
    };
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return com::E_FAIL;
    }
    // A library that is already open is kept, also when a later step failed. RTLD_NOW resolves the
    // functions at load time, so a missing one fails here and not in the middle of a frame;
    // RTLD_LOCAL keeps its symbols from later loaded libraries.
    if (m_library == nullptr) {
        m_library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_library == nullptr) {
            return com::E_FAIL;
        }
    }
    auto create = reinterpret_cast<CreatIFaceSceneOverlayFn>(::dlsym(m_library, kCreatIFaceSceneOverlayName));
    if (create == nullptr) {
        return com::E_FAIL;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // A second load keeps the existing overlay, so it succeeds without creating another.
    if (m_overlay == nullptr) {
        m_overlay = create();
    }
    return m_overlay != nullptr ? com::S_OK : com::E_FAIL;
}

// The order matters: the destroy function and the overlay's own code lie in the library, so
// dlclose must come after them. Both pointers are then null, which makes a repeated call do
// nothing and lets a later load start afresh.
void CVideoProcessImpl::UnloadOverlay()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_overlay != nullptr && m_library != nullptr) {
        auto destroy =
            reinterpret_cast<DestroyIFaceSceneOverlayFn>(::dlsym(m_library, kDestroyIFaceSceneOverlayName));
        if (destroy != nullptr) {
            destroy(m_overlay);
        }
    }
    m_overlay = nullptr;
    if (m_library != nullptr) {
        ::dlclose(m_library);
        m_library = nullptr;
    }
}

bool CVideoProcessImpl::SetVideoFormat(std::int32_t pixelSelector, std::int32_t orientationSelector,
                                       std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1) {
        return false;
    }
    if (pixelSelector == 1) {
        m_colourType = kFrameBgr24;
    } else if (pixelSelector == 2) {
        m_colourType = kFrameI420;
    } else {
        return false;
    }
    if (orientationSelector == 0) {
        m_orientation = kFrameUpright;
    } else if (orientationSelector == 2) {
        m_orientation = kFrameTurned180;
    } else {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_overlay != nullptr) {
            // Unless the overlay is marked idle, its earlier setup is undone before the new Init.
            // The mark is cleared because the overlay is in use from here on.
            if (!m_overlayIdle.load()) {
                m_overlay->UnInit();
            }
            m_overlayIdle.store(false);
            m_overlay->Init(m_colourType, width, height);
        }
    }
    m_width = width;
    m_height = height;
    return true;
}

bool CVideoProcessImpl::ProcessVideoFrame(std::uint8_t* data, std::int32_t width, std::int32_t height,
                                          std::int32_t stride, IFace** faces, std::int32_t faceCount)
{
    ReportRealLogManager* report = ReportRealLogManager::GetInstance();
    if (m_overlay == nullptr) {
        report->SetDetectFaceStatus(false);
        return false;
    }
    const std::int32_t status =
        m_overlay->DecorateFrame(data, width, height, stride, m_orientation, m_colourType, faces, faceCount);
    // A status of 0 counts as a frame not processed; any other value is success.
    const bool result = status != 0;
    if (faceCount < 1) {
        report->SetDetectFaceStatus(false);
        return result;
    }
    bool detected = false;
    // A face counts as detected when the count is at least 1 and the array is given, even if its
    // first entry is null.
    if (faces != nullptr) {
        detected = true;
        if (faces[0] != nullptr) {
            CFaceInfo info{};
            faces[0]->GetFaceInfo(&info);
            // The first face seen is kept as the reference, and later ones are compared with it,
            // not with the previous frame. With a reference at 100,50, a face at 100,50 reports no
            // change and one at 104,50 reports a change. Size is stored but not compared.
            if (m_firstFace[0] == 0) {
                m_firstFace[0] = info.x;
                m_firstFace[1] = info.y;
                m_firstFace[2] = info.width;
                m_firstFace[3] = info.height;
            } else {
                report->SetFaceChange(!(info.x == m_firstFace[0] && info.y == m_firstFace[1]));
            }
        }
    }
    report->SetDetectFaceStatus(detected);
    return result;
}

// ---------------------------------------------------------------- beautify

bool CFaceBeautifyImpl::SetBeautifyParam(std::int32_t param, std::int32_t value)
{
    // Settings can be changed and read on the creating thread alone; other threads get false.
    if (std::this_thread::get_id() != m_creator) {
        return false;
    }
    if (param == kSmoothLevel) {
        if (value < 0 || value > 3) {
            return false;
        }
        m_level = value;
    } else if (param == kWhiten) {
        // Any nonzero value is stored as 1, so GetBeautifyParam returns 0 or 1 here.
        m_whiten = value != 0 ? 1 : 0;
    } else {
        return false;
    }
    // Both settings go out together, since SetBeauty takes them in one call. Without an overlay
    // they are just stored.
    if (m_beautyOverlay != nullptr) {
        m_beautyOverlay->SetBeauty(m_level, m_whiten != 0, 0.0f, 0.0f);
    }
    return true;
}

bool CFaceBeautifyImpl::GetBeautifyParam(std::int32_t param, std::int32_t* out)
{
    if (std::this_thread::get_id() != m_creator || out == nullptr) {
        return false;
    }
    if (param == kSmoothLevel) {
        *out = m_level;
    } else if (param == kWhiten) {
        *out = m_whiten;
    } else {
        return false;
    }
    return true;
}

CFaceBeautify::CFaceBeautify()
{
    // A failed load does not fail construction; the object then gets no beauty overlay from here.
    if (LoadOverlay() == com::S_OK) {
        SetBeautifyOverlay(Overlay());
    }
}

CFaceBeautify::~CFaceBeautify()
{
    UnloadOverlay();
}
