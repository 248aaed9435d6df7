#pragma once
// The names of the catalogue's tables, stored queries and fields as schema.sql makes them: the
// one spelling the program's code uses for each (statement texts spell them out themselves).

#include <QString>

namespace tv {

namespace tablename {
inline constexpr QLatin1StringView tabData{"tabData"};
inline constexpr QLatin1StringView tabStyle{"tabStyle"};
inline constexpr QLatin1StringView tabClass{"tabClass"};
inline constexpr QLatin1StringView kTabVolumeNames{"tabVolumeNames"};  // volumenames.h
inline constexpr QLatin1StringView qryStyle{"qryStyle"};
inline constexpr QLatin1StringView qryClass{"qryClass"};
}  // namespace tablename

namespace fieldname {
// tabData
inline constexpr QLatin1StringView DiskVolume{"DiskVolume"};
inline constexpr QLatin1StringView PfadFileName{"PfadFileName"};
inline constexpr QLatin1StringView LongName{"LongName"};
inline constexpr QLatin1StringView FileSize{"FileSize"};
inline constexpr QLatin1StringView LastDate{"LastDate"};
inline constexpr QLatin1StringView Tempo{"Tempo"};
inline constexpr QLatin1StringView Title{"Title"};
inline constexpr QLatin1StringView Author{"Author"};
inline constexpr QLatin1StringView Style{"Style"};
inline constexpr QLatin1StringView Length{"Length"};
inline constexpr QLatin1StringView Comments{"Comments"};
inline constexpr QLatin1StringView Class{"Class"};
inline constexpr QLatin1StringView CopyrightNotice{"CopyrightNotice"};
inline constexpr QLatin1StringView NumberOfTracks{"NumberOfTracks"};
inline constexpr QLatin1StringView MidiFormat{"MidiFormat"};
inline constexpr QLatin1StringView TimeSign{"TimeSign"};
inline constexpr QLatin1StringView KeySign{"KeySign"};
inline constexpr QLatin1StringView Lyrics{"Lyrics"};
inline constexpr QLatin1StringView LengthTime{"LengthTime"};
inline constexpr QLatin1StringView DuplicateTitle{"DuplicateTitle"};
inline constexpr QLatin1StringView StyleID{"StyleID"};
inline constexpr QLatin1StringView ClassID{"ClassID"};
// tabStyle and tabClass (and qryStyle, qryClass)
inline constexpr QLatin1StringView ID{"ID"};
inline constexpr QLatin1StringView STYLE{"STYLE"};
inline constexpr QLatin1StringView CLASS{"CLASS"};
}  // namespace fieldname

}  // namespace tv
