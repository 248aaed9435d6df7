#pragma once
// Engine field type codes and attributes, as the data forms test them.

namespace tv {

namespace FieldType {
constexpr int Boolean = 1;
constexpr int Byte = 2;
constexpr int Integer = 3;  // 16-bit
constexpr int Long = 4;     // 32-bit
constexpr int Currency = 5;
constexpr int Single = 6;
constexpr int Double = 7;
constexpr int Date = 8;
constexpr int Text = 10;
constexpr int Memo = 12;
}  // namespace FieldType

// Field attribute bits.
constexpr int dbUpdatableField = 32;
constexpr int dbAutoIncrField = 16;

// Data source validate action codes.
namespace ValidateAction {
constexpr int MoveFirst = 1;
constexpr int MovePrevious = 2;
constexpr int MoveNext = 3;
constexpr int MoveLast = 4;
constexpr int AddNew = 5;
constexpr int Update = 6;
constexpr int Delete = 7;
constexpr int Find = 8;
constexpr int Bookmark = 9;
constexpr int Close = 10;
constexpr int Unload = 11;
}  // namespace ValidateAction

// Record set edit modes.
namespace EditModeValue {
constexpr int None = 0;
constexpr int InProgress = 1;  // Edit pending
constexpr int Add = 2;         // AddNew pending
}  // namespace EditModeValue

}  // namespace tv
