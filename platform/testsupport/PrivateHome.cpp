/*
 * Switches to a fresh temporary home for the object's life, made inside the current test home if
 * there is one.
 */
#include "testsupport/PrivateHome.h"

#include "testsupport/TestEnv.h"

#include <QDir>

namespace testsupport {

PrivateHome::PrivateHome()
    : m_previous(TempHome()),
      m_dir((m_previous.isEmpty() ? QDir::tempPath() : m_previous) + QStringLiteral("/case-XXXXXX"))
{
    if (m_dir.isValid()) {
        UsePrivateHome(m_dir.path());
    }
}

PrivateHome::~PrivateHome()
{
    // Runs before m_dir is destroyed, so the earlier home is back in use before the temporary
    // folder is removed.
    if (m_dir.isValid() && !m_previous.isEmpty()) {
        UsePrivateHome(m_previous);
    }
}

} // namespace testsupport
