#include "logrecords/DeviceProbes.h"

namespace ns_qz_assistant {

// Implemented beside the probes that read the same files.
QList<WmiPropertyMap> FactsOf(const QString& className, bool& known);

WmiQueryer::WmiQueryer() : m_set(this) {}

QList<WmiPropertyMap> WmiQueryer::Instances(const QString& className)
{
    bool known = false;
    return FactsOf(className, known);
}

bool WmiQueryer::QueryFirst(const QString& className, WmiPropertyMap& map)
{
    const QList<WmiPropertyMap> instances = Instances(className);
    if (!instances.isEmpty()) {
        for (auto it = instances.first().begin(); it != instances.first().end(); ++it) {
            map[it.key()] = it.value();
        }
    }
    return true;
}

WmiResultSet& WmiQueryer::Query(const QString& className)
{
    bool known = false;
    m_result = FactsOf(className, known);
    m_lastQueryOk = known;
    m_set = WmiResultSet(this);
    return m_set;
}

bool WmiResultSet::Next(WmiPropertyMap& map)
{
    if (!m_queryer || m_next >= m_queryer->m_result.size()) {
        return false;
    }
    const WmiPropertyMap& instance = m_queryer->m_result[m_next++];
    for (auto it = instance.begin(); it != instance.end(); ++it) {
        map[it.key()] = it.value();
    }
    return true;
}

int WmiResultSet::GetCount() const
{
    return m_queryer ? m_queryer->m_result.size() : 0;
}

bool WmiResultSet::Reset()
{
    m_next = 0;
    return m_queryer != nullptr;
}

} // namespace ns_qz_assistant
