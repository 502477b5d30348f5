/*
 * Works out the direction and strength of the Earth's magnetic field at a place and time from
 * tables of spherical harmonic coefficients and, separately, the length and bearing of a rhumb
 * line. LoadModels must come first: it fills image, a header and one fixed-size record per model,
 * straight from a binary file or encoded from a text file. ComputeField then picks a record by
 * year, brings its coefficients to that date and to one year later, sums the series for both and
 * takes the yearly change as the difference. Without an image the results stay cNoDeclination.
 */
#include "mapdata/coords/QIGRFDeclination.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "platform/core/Files.h"

namespace {

TIGRFQMagneticDeclinationCalculator* gIGRFQMagneticDeclinationCalculator = nullptr;

constexpr int64_t kFileLimit = 1000000;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

template <class T>
void Put(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v); // the build targets are little-endian
}
template <class T>
T Get(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Degree n brings n + 1 g values and n h values, as order 0 has no h; summed from 1 that is degree
// * (degree + 2). Degree 2 gives 3 + 5 = 8. The clamp keeps a degree read from a file within the
// arrays.
int ValueCount(int degree) {
    degree = std::clamp(degree, 0, TIGRFModel::kMaxDegree);
    return degree * (degree + 2);
}

double CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    const int y = tm.tm_year + 1900;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return y + tm.tm_yday / (leap ? 366.0 : 365.0);
}

// Geocentric north, east and down field (nT) of one coefficient set at the
// geodetic place, turned back to the geodetic frame.
void Synthesise(const std::array<double, TIGRFModel::kMaxValues>& gh, int degree, double latitude,
                double longitude, double altitude, double& x, double& y, double& z) {
    constexpr double a2 = 40680925.0, b2 = 40408588.0, re = 6371.2;
    // sinT is a divisor in the east component and would be 0 at a pole, so the latitude stops just
    // short of it.
    latitude = std::clamp(latitude, -89.999, 89.999);
    const double slat = std::sin(latitude * kDeg), clat = std::cos(latitude * kDeg);
    const double aa = a2 * clat * clat, bb = b2 * slat * slat, cc = aa + bb, dd = std::sqrt(cc);
    // r is the distance from the Earth's centre; cd and sd are the cosine and sine of the angle
    // between the geodetic and geocentric verticals. Altitude is added to dd, a length in
    // kilometres, so it must be in kilometres too. On the equator cd is 1 and sd is 0.
    const double r = std::sqrt(altitude * (altitude + 2.0 * dd) + (a2 * aa + b2 * bb) / cc);
    const double cd = (altitude + dd) / r;
    const double sd = (a2 - b2) / dd * slat * clat / r;
    const double cosT = slat * cd - clat * sd; // cos of geocentric colatitude
    const double sinT = clat * cd + slat * sd;

    degree = std::clamp(degree, 0, TIGRFModel::kMaxDegree);
    constexpr int N = TIGRFModel::kMaxDegree + 1;
    // p holds the Schmidt semi-normalised Legendre functions and dp their derivatives by
    // colatitude, built upwards since each degree rests on the one or two before it. Degree 1
    // comes out as p[1][0] = cosT and p[1][1] = sinT.
    double p[N][N] = {}, dp[N][N] = {};
    p[0][0] = 1.0;
    for (int n = 1; n <= degree; ++n) {
        for (int m = 0; m <= n; ++m) {
            if (m == n) {
                const double k = n == 1 ? 1.0 : std::sqrt((2.0 * n - 1.0) / (2.0 * n));
                p[n][n] = k * sinT * p[n - 1][n - 1];
                dp[n][n] = k * (cosT * p[n - 1][n - 1] + sinT * dp[n - 1][n - 1]);
            } else {
                const double k2 = n >= 2 && m <= n - 2 ? std::sqrt(double((n - 1) * (n - 1) - m * m)) : 0.0;
                const double pm2 = n >= 2 && m <= n - 2 ? p[n - 2][m] : 0.0;
                const double dpm2 = n >= 2 && m <= n - 2 ? dp[n - 2][m] : 0.0;
                const double k = std::sqrt(double(n * n - m * m));
                p[n][m] = ((2.0 * n - 1.0) * cosT * p[n - 1][m] - k2 * pm2) / k;
                dp[n][m] = ((2.0 * n - 1.0) * (cosT * dp[n - 1][m] - sinT * p[n - 1][m]) - k2 * dpm2) / k;
            }
        }
    }
    double xs = 0, ys = 0, zs = 0;
    const double ratio = re / r;
    // l walks the coefficients in stored order: g10, then g11 and h11, then g20, g21, h21 and so
    // on.
    int l = 0;
    for (int n = 1; n <= degree; ++n) {
        const double f = std::pow(ratio, n + 2);
        for (int m = 0; m <= n; ++m) {
            const double g = gh[l++];
            const double h = m >= 1 ? gh[l++] : 0.0;
            const double cm = std::cos(m * longitude * kDeg), sm = std::sin(m * longitude * kDeg);
            const double v = g * cm + h * sm;
            xs += f * v * dp[n][m];
            ys += f * m * (g * sm - h * cm) * p[n][m] / sinT;
            zs -= f * (n + 1) * v * p[n][m];
        }
    }
    // Turns north and down through the angle between the two verticals; east is the same in both
    // frames.
    x = xs * cd + zs * sd;
    y = ys;
    z = zs * cd - xs * sd;
}

void Angles(double x, double y, double z, double& d, double& i, double& h, double& f) {
    h = std::sqrt(x * x + y * y);
    f = std::sqrt(h * h + z * z);
    if (f < 0.0001) {
        d = i = cNoDeclination;
        return;
    }
    i = std::atan2(z, h) / kDeg;
    // With h near 0 there is no horizontal direction to give. The half-angle form breaks down
    // where h + x is 0, a field due south, hence the case for 180. x = 0 and y = 1 give h = 1 and
    // 2 * atan2(1, 1) = 90 degrees.
    if (h < 0.0001) d = cNoDeclination;
    else if (h + x < 0.0001) d = 180.0;
    else d = 2.0 * std::atan2(y, h + x) / kDeg;
}

int WholeNumber(const std::string& text) { return static_cast<int>(std::lround(StrToFloat(text))); }

std::vector<std::string> SplitValues(const std::string& line) {
    std::vector<std::string> values;
    std::string cur;
    for (char c : line) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!cur.empty()) values.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) values.push_back(cur);
    return values;
}

} // namespace

// Decode reads the same layout, so an offset must change in both. Byte 0 is the name's length, at
// most 9, and the memset keeps the gap up to byte 12 zero. LastYear stands before FirstYear.
void TIGRFModel::Encode(uint8_t* rec) const {
    std::memset(rec, 0, kRecordSize);
    const size_t len = std::min<size_t>(Name.size(), 9);
    rec[0] = static_cast<uint8_t>(len);
    std::memcpy(rec + 1, Name.data(), len);
    Put(rec + 12, Epoch);
    Put(rec + 16, MainDegree);
    Put(rec + 20, ChangeDegree);
    Put(rec + 24, SecularDegree);
    Put(rec + 28, ThirdDegree);
    Put(rec + 32, LastYear);
    Put(rec + 34, FirstYear);
    Put(rec + 36, LowAltitude);
    Put(rec + 40, HighAltitude);
    std::memcpy(rec + 44, Main.data(), sizeof(float) * kMaxValues);
    std::memcpy(rec + 828, Change.data(), sizeof(float) * kMaxValues);
}

TIGRFModel TIGRFModel::Decode(const uint8_t* rec) {
    TIGRFModel m;
    m.Name.assign(reinterpret_cast<const char*>(rec + 1), std::min<size_t>(rec[0], 9));
    m.Epoch = Get<int32_t>(rec + 12);
    m.MainDegree = Get<int32_t>(rec + 16);
    m.ChangeDegree = Get<int32_t>(rec + 20);
    m.SecularDegree = Get<int32_t>(rec + 24);
    m.ThirdDegree = Get<int32_t>(rec + 28);
    m.LastYear = Get<int16_t>(rec + 32);
    m.FirstYear = Get<int16_t>(rec + 34);
    m.LowAltitude = Get<float>(rec + 36);
    m.HighAltitude = Get<float>(rec + 40);
    std::memcpy(m.Main.data(), rec + 44, sizeof(float) * kMaxValues);
    std::memcpy(m.Change.data(), rec + 828, sizeof(float) * kMaxValues);
    return m;
}

TIGRFQMagneticDeclinationCalculator* TIGRFQMagneticDeclinationCalculator::AccessInstance(int request,
                                                                                       const TCreate& create) {
    return AccessInstanceWith(gIGRFQMagneticDeclinationCalculator, request, [&create] { return create ? create() : new TIGRFQMagneticDeclinationCalculator(); });
}

void TIGRFQMagneticDeclinationCalculator::ReleaseInstance() { delete AccessInstance(0); }

// Clears the global pointer only when it points at this object, so destroying an extra instance
// does not lose the registered one. ReleaseInstance relies on this to leave no stale pointer.
TIGRFQMagneticDeclinationCalculator::~TIGRFQMagneticDeclinationCalculator() {
    if (gIGRFQMagneticDeclinationCalculator == this) gIGRFQMagneticDeclinationCalculator = nullptr;
}

int TIGRFQMagneticDeclinationCalculator::GetLastModelIndex() const {
    return image.size() >= kHeaderSize ? Get<int32_t>(image.data() + 8) : 0;
}

TIGRFModel TIGRFQMagneticDeclinationCalculator::GetModel(int index) const {
    // Index 0 passes the range check even with no image, so the size test is what stops it there.
    if (index < 0 || index > GetLastModelIndex() || image.size() < kHeaderSize) return {};
    return TIGRFModel::Decode(image.data() + kHeaderSize + size_t(index) * TIGRFModel::kRecordSize);
}

bool TIGRFQMagneticDeclinationCalculator::LoadModels(const std::string& fileName, bool binary) {
    // Dropped first: after a failed load no models are left, not the earlier ones.
    image.clear();
    if (!binary) return LoadText(fileName);
    std::ifstream in(platform::NativePath(fileName), std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> data;
    data.resize(kFileLimit);
    in.read(reinterpret_cast<char*>(data.data()), kFileLimit);
    data.resize(static_cast<size_t>(in.gcount()));
    if (data.size() < kHeaderSize + 1) return false;
    if (Get<uint32_t>(data.data()) != kMagic || Get<uint32_t>(data.data() + 4) != 0) return false;
    const int32_t last = Get<int32_t>(data.data() + 8);
    if (last <= 0) return false;
    // Every record the header counts must be there; a cut file would be read past its end.
    const uint64_t need = kHeaderSize + (uint64_t(last) + 1) * TIGRFModel::kRecordSize;
    if (data.size() < need) return false;
    data.resize(need);
    image = std::move(data);
    return true;
}

// A line of exactly 11 values opens a model; other lines belong to the latest model, and those
// before the first are skipped. A file that cannot be opened yields no models and so false.
bool TIGRFQMagneticDeclinationCalculator::LoadText(const std::string& fileName) {
    std::ifstream in(platform::NativePath(fileName), std::ios::binary);
    std::vector<TIGRFModel> models;
    std::vector<int> filled; // main-field values read per model
    std::string line;
    while (in && std::getline(in, line)) {
        std::vector<std::string> v = SplitValues(line);
        if (v.empty()) continue;
        if (v.size() == 11) {
            TIGRFModel m;
            m.Name = v[0].substr(0, 9);
            m.Epoch = WholeNumber(v[1]);
            m.MainDegree = WholeNumber(v[2]);
            m.SecularDegree = WholeNumber(v[3]);
            m.ChangeDegree = m.SecularDegree;
            m.ThirdDegree = WholeNumber(v[4]);
            m.FirstYear = static_cast<int16_t>(WholeNumber(v[5]));
            m.LastYear = static_cast<int16_t>(WholeNumber(v[6]));
            m.LowAltitude = static_cast<float>(WholeNumber(v[7]));
            m.HighAltitude = static_cast<float>(WholeNumber(v[8]));
            if (!models.empty()) {
                TIGRFModel& prev = models.back();
                // A model with equal first and last years runs until the next one begins. A model
                // without secular values takes that next model's main field as its Change, and so
                // its degree as well.
                if (prev.FirstYear == prev.LastYear) prev.LastYear = m.FirstYear;
                prev.ChangeDegree = m.MainDegree;
            }
            models.push_back(m);
            filled.push_back(0);
            continue;
        }
        if (models.empty()) continue;
        // The degree and order columns may touch their neighbours: set them
        // apart before the 4th and 6th characters of the line as it stands.
        std::string spaced = line;
        // The later position goes first, since a blank put in at 3 would move it. The line "
        // 1312-1234.5" becomes " 13 12 -1234.5".
        if (spaced.size() > 5) spaced.insert(5, 1, ' ');
        if (spaced.size() > 3) spaced.insert(3, 1, ' ');
        v = SplitValues(spaced);
        if (v.size() < 3) continue;
        // The degree column is not used to place the values: they go to the next free places, so
        // the lines must come in the order Synthesise reads them. Order 0 takes one value and
        // leaves the h column unread.
        const int m = WholeNumber(v[1]);
        std::vector<double> g{StrToFloat(v[2])}, rate;
        if (m >= 1 && v.size() > 3) g.push_back(StrToFloat(v[3]));
        TIGRFModel& cur = models.back();
        if (cur.SecularDegree != 0) {
            if (v.size() > 4) rate.push_back(StrToFloat(v[4]));
            if (m >= 1 && v.size() > 5) rate.push_back(StrToFloat(v[5]));
        }
        int& at = filled.back();
        // One line can serve two models: its values are the main field of the current one and,
        // where the model before has no secular values, the far end of that one's interpolation.
        // Values past kMaxValues are dropped.
        for (size_t k = 0; k < g.size() && at + int(k) < TIGRFModel::kMaxValues; ++k) {
            cur.Main[at + k] = static_cast<float>(g[k]);
            if (k < rate.size()) cur.Change[at + k] = static_cast<float>(rate[k]);
            if (models.size() >= 2 && models[models.size() - 2].SecularDegree == 0)
                models[models.size() - 2].Change[at + k] = static_cast<float>(g[k]);
        }
        at = std::min<int>(at + int(g.size()), TIGRFModel::kMaxValues);
    }
    if (models.size() < 2) return false;
    image.assign(kHeaderSize + models.size() * TIGRFModel::kRecordSize, 0);
    Put(image.data(), kMagic);
    Put(image.data() + 4, uint32_t(0));
    Put(image.data() + 8, int32_t(models.size() - 1));
    for (size_t k = 0; k < models.size(); ++k)
        models[k].Encode(image.data() + kHeaderSize + k * TIGRFModel::kRecordSize);
    return true;
}

TIGRFWorkingModel TIGRFQMagneticDeclinationCalculator::InterpolateCoefficients(double year,
                                                                              const TIGRFModel& model) const {
    TIGRFWorkingModel w;
    w.Name = model.Name;
    w.Epoch = model.Epoch;
    w.Year = year;
    const int n1 = std::clamp<int>(model.MainDegree, 0, TIGRFModel::kMaxDegree);
    const int n2 = std::clamp<int>(model.ChangeDegree, 0, TIGRFModel::kMaxDegree);
    const int k1 = ValueCount(n1), k2 = ValueCount(n2), k = std::min(k1, k2);
    w.Degree = std::max(n1, n2);
    // Change is a rate per year here. With Epoch 2020, Main 100, Change -2 and year 2022.5, t is
    // 2.5: Now is 95 and YearLater 93. Where only one array reaches, the other counts as 0.
    if (model.SecularDegree != 0) {
        const double t = year - model.Epoch;
        for (int l = 0; l < k; ++l) {
            w.Now[l] = model.Main[l] + t * model.Change[l];
            w.YearLater[l] = model.Main[l] + (t + 1) * model.Change[l];
        }
        for (int l = k; l < k1; ++l) w.Now[l] = w.YearLater[l] = model.Main[l];
        for (int l = k; l < k2; ++l) {
            w.Now[l] = t * model.Change[l];
            w.YearLater[l] = (t + 1) * model.Change[l];
        }
    } else {
        // Change is the field at the end of the span here, not a rate. Epoch and FirstYear 2000,
        // LastYear 2005 and year 2002 give t = 0.4 and t1 = 0.6, so Main 100 and Change 110 give
        // 104 and 106. A span of 0 keeps Main as it is.
        const double span = double(model.LastYear) - double(model.FirstYear);
        const double t = span != 0 ? (year - model.Epoch) / span : 0.0;
        const double t1 = span != 0 ? (year - model.Epoch + 1) / span : 0.0;
        for (int l = 0; l < k; ++l) {
            w.Now[l] = model.Main[l] + t * (model.Change[l] - model.Main[l]);
            w.YearLater[l] = model.Main[l] + t1 * (model.Change[l] - model.Main[l]);
        }
        for (int l = k; l < k1; ++l) {
            w.Now[l] = model.Main[l] * (1 - t);
            w.YearLater[l] = model.Main[l] * (1 - t1);
        }
        for (int l = k; l < k2; ++l) {
            w.Now[l] = t * model.Change[l];
            w.YearLater[l] = t1 * model.Change[l];
        }
    }
    return w;
}

int TIGRFQMagneticDeclinationCalculator::ChooseModel(double year) const {
    if (image.size() < kHeaderSize) return -1;
    if (year == 0) year = CurrentYear();
    const int last = GetLastModelIndex();
    for (int k = 0; k <= last; ++k) {
        const TIGRFModel m = GetModel(k);
        // The first year is included and the last is not, so a year where one model ends and the
        // next begins goes to the next. A year that no model covers, early or late, gets the last
        // model.
        if (m.FirstYear <= year && year < m.LastYear) return k;
    }
    return last;
}

void TIGRFQMagneticDeclinationCalculator::ComputeField(double year, double latitude, double longitude,
                                                       double altitude, double& d, double& i, double& f,
                                                       TIGRFFieldDetails* details) const {
    d = i = f = cNoDeclination;
    const int index = ChooseModel(year);
    if (index < 0) return;
    // ChooseModel resolves year 0 only for itself, so it must be resolved here as well before it
    // serves as the interpolation date.
    if (year == 0) year = CurrentYear();
    const TIGRFWorkingModel w = InterpolateCoefficients(year, GetModel(index));
    double x, y, z, x1, y1, z1;
    Synthesise(w.Now, w.Degree, latitude, longitude, altitude, x, y, z);
    Synthesise(w.YearLater, w.Degree, latitude, longitude, altitude, x1, y1, z1);
    double h, d1, i1, h1, f1;
    Angles(x, y, z, d, i, h, f);
    Angles(x1, y1, z1, d1, i1, h1, f1);
    if (details) {
        details->ModelName = w.Name;
        details->H = h;
        details->X = x;
        details->Y = y;
        details->Z = z;
        details->DDot = (d1 - d) * 60.0;
        details->IDot = (i1 - i) * 60.0;
        details->FDot = f1 - f;
        details->HDot = h1 - h;
        details->XDot = x1 - x;
        details->YDot = y1 - y;
        details->ZDot = z1 - z;
    }
}

bool RhumbLineDistanceBearing(double latA, double lonA, double latB, double lonB, double& distance,
                              double& bearing) {
    const double la = latA * kDeg, lb = latB * kDeg;
    const double dLat = lb - la;
    const double dPsi = std::log(std::tan(lb / 2 + kPi / 4) / std::tan(la / 2 + kPi / 4));
    // Along a parallel dLat and dPsi both go to 0 and their quotient is undefined; cos(latitude)
    // is its limit.
    const double q = std::fabs(dLat) < std::sqrt(1e-15) ? std::cos(la) : dLat / dPsi;
    const auto mod2pi = [](double v) {
        v = std::fmod(v, 2 * kPi);
        return v < 0 ? v + 2 * kPi : v;
    };
    const double e = mod2pi((lonB - lonA) * kDeg);
    const double w = mod2pi((lonA - lonB) * kDeg);
    double course, length;
    // e and w are the turns eastward and westward, and the shorter is taken: from 179 to -179, e
    // is 2 degrees and w 358. course runs anticlockwise, so the bearing is 360 less it: due east
    // has course 270 and bearing 90. Due north comes out as 360, not 0.
    if (e < w) {
        course = mod2pi(std::atan2(-e, dPsi));
        length = std::sqrt(q * q * e * e + dLat * dLat);
    } else {
        course = mod2pi(std::atan2(w, dPsi));
        length = std::sqrt(q * q * w * w + dLat * dLat);
    }
    bearing = 360.0 - course / kDeg;
    // The length is an angle in radians on a sphere; the factors make one degree 60 * 1852 =
    // 111,120 metres.
    distance = length * 3437.7467707849392526 * 1852.0;
    if (!std::isfinite(bearing) || !std::isfinite(distance)) {
        distance = bearing = 0;
        return false;
    }
    return true;
}
