#pragma once
// Values as the texts users read and type: booleans, numbers, distances,
// sizes, durations, points, rectangles, angles, latitude/longitude, colours,
// and the parse of a typed coordinate. Numbers use the user's decimal
// separator (platform::DecimalSeparator) and no thousands separators.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/QGeom.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/base/QSError.h"

// A text that does not read as the number asked for.
class EConvertError : public EQSError {
public:
    using EQSError::EQSError;
};

std::string ProjectionToStr(int code);
std::string LatLongFormatToStr(int format);
std::string BoolToTrueFalse(bool value);
std::string BoolToYesNo(bool value, bool shortForm);
std::string BoolToDigit(bool value);
bool TextToBool(const std::string& text);

// Numbers in the user's format. The readers allow blanks around the number,
// a sign and an exponent, and nothing else.
// Fixed-point falls back to the exponent form beyond Precision integer digits.
enum TFloatFormat : uint8_t { ffExponent, ffFixed };
std::string FloatToStrDigits(int decimals, TFloatFormat format, int precision, double value);
// The general format: the shortest text of up to Precision significant
// digits, fixed-point for values from 0.00001 up to Precision integer
// digits, else "1.5E-7" / "1E20".
std::string FloatToStrGeneral(double value, int precision = 15);
bool TryStrToFloat(const std::string& text, double& value);
double StrToFloat(const std::string& text); // raises EConvertError
bool TryStrToInt(const std::string& text, int32_t& value);

// ValueUnit 0 metres, 1 feet; DisplaySystem 0 metric, 1 imperial.
std::string DistanceToStr(double value, int valueUnit, int displaySystem);
std::string SizeToStr(double sizeMB, int extraDecimals, const std::string& separator);
// ValueUnit 0 seconds, 1 minutes, 2 hours, 3 days; Precision 0 down to
// seconds, 1 minutes, 2 hours, 3 days only.
std::string DurationToStr(double value, int valueUnit, int precision);
std::string PadLeft(const std::string& text, uint16_t length, char fill, bool cut);
bool IsCommentLine(const std::string& line);
void AppendStrings(std::vector<std::string>* dest, const std::vector<std::string>* source);

std::string PointToStr(TPoint p, int decimals, double scale);
bool StrToFloatPointScaled(const std::string& text, TQDoublePoint& p, double scale);
bool StrToPointScaled(const std::string& text, TPoint& p, double scale);
std::string RectToStr(const TRect& r, int decimals, bool leftTopFirst, double scale);
bool StrToRect(const std::string& text, TRect& r, bool leftTopFirst, double scale);

// The joiner of the two numbers of a coordinate pair: a comma, or ";" when
// the comma is the user's decimal separator, so that pairs with decimals read
// back. The pair readers take ";" as well as the comma for the same reason.
std::string CoordinatePairSeparator();

// Format: 0 decimal degrees, 1 degrees and minutes, 2 degrees, minutes and
// seconds. Negative decimals give the format's default (8, 5, 2).
std::string AngleToStr(double degrees, int format, int decimals = -1);
double StrToAngle(const std::string& text); // raises EConvertError
std::string LatLongToStr(double latitude, double longitude, int format, bool unsignedAngles);
bool StrToLatLong(const std::string& text, double& latitude, double& longitude, bool degreesMinutesSeconds);
std::string FloatPairToStr(double a, double b, int decimals);
bool StrToFloatPair(const std::string& text, double& a, double& b);

// Results of the coordinate parse.
enum : int {
    kCoordUnreadable = 0,
    kCoordOutOfBounds = 1,
    kCoordNotConverted = 2,
    kCoordParsed = 3,
};
int ParseCoordinateText(const std::string& text, const TQCoordinateParseRecord& record,
                        bool degreesMinutesSeconds, bool positiveLatitude, TPoint& native,
                        double& latitude, double& longitude);
int ParseCoordinateToPoint(TPoint& point, const std::string& text, const TQCoordinateParseRecord& record,
                           bool degreesMinutesSeconds, bool positiveLatitude);

std::string ColorToRGBText(TColor color, const std::string& separator);
std::string ColorToHexRGB(TColor color, int alpha);
std::string ColorToHexBGR(TColor color, int alpha);
TColor RGBTextToColor(const std::string& text, const std::string& separator);
TColor HexRGBToColor(const std::string& text);
