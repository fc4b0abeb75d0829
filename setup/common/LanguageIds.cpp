// Language ids apart from the translation tables and their JSON reader:
// the launcher needs only these.
#include "common/Languages.h"

#include <QLocale>
#include <map>

namespace setup {

// QLocale names a locale as language_TERRITORY, the form of the map's keys, so the name goes in
// unchanged.
int SystemLanguageId()
{
    return LanguageIdForLocale(QLocale::system().name());
}

int LanguageIdForLocale(const QString& name)
{
    // Some ids here have no row in LanguageTable, so callers need a fallback of their own: en_GB
    // gives 2057, which no row carries.
    static const std::map<QString, int> ids = {
        {"zh_CN", 2052},  {"zh_SG", 4100},  {"zh_HK", 3076},  {"zh_MO", 5124},  {"zh_TW", 1028},
        {"en_US", 1033},  {"en_GB", 2057},  {"en_AU", 3081},  {"en_CA", 4105},  {"ms_MY", 1086},
        {"ms_BN", 2110},  {"th_TH", 1054},  {"ar_SA", 1025},  {"ar_IQ", 2049},  {"ar_EG", 3073},
        {"ar_LY", 4097},  {"ar_DZ", 5121},  {"ar_MA", 6145},  {"ar_TN", 7169},  {"ar_OM", 8193},
        {"ar_YE", 9217},  {"ar_SY", 10241}, {"ar_JO", 11265}, {"ar_LB", 12289}, {"ar_KW", 13313},
        {"ar_AE", 14337}, {"ar_BH", 15361}, {"ja_JP", 1041},  {"tr_TR", 1055},  {"vi_VN", 1066},
        {"ko_KR", 1042},  {"es_ES", 3082},  {"es_MX", 2058},  {"pl_PL", 1045},  {"pt_BR", 1046},
        {"pt_PT", 2070},  {"de_DE", 1031},  {"fr_FR", 1036},  {"it_IT", 1040},  {"ru_RU", 1049},
        {"nl_NL", 1043},  {"id_ID", 1057},
    };
    const auto it = ids.find(name);
    // The whole name must match: de_AT is not in the map and gives 1033, the id of en_US, not the
    // 1031 of de_DE.
    return it != ids.end() ? it->second : 1033;
}

} // namespace setup
