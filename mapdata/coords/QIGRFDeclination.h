#pragma once
// Magnetic declination from the International Geomagnetic Reference Field:
// a model file (binary image, or the published text coefficient layout), the
// choice of model epoch for a date, the interpolated coefficients and the
// spherical-harmonic field synthesis; plus the rhumb-line distance and
// bearing the route-bearing overlay prints beside it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One model epoch as it lies in the image (1612 bytes, little-endian).
struct TIGRFModel {
    static constexpr int kRecordSize = 1612;
    static constexpr int kMaxValues = 196;
    static constexpr int kMaxDegree = 13; // 13 * 15 = 195 values fit

    std::string Name;         // at most 9 bytes
    int32_t Epoch = 0;
    int32_t MainDegree = 0;
    int32_t ChangeDegree = 0; // the next model's main degree, else the secular-variation degree
    int32_t SecularDegree = 0; // nonzero: Change holds secular variation per year
    int32_t ThirdDegree = 0;
    int16_t LastYear = 0;     // exclusive
    int16_t FirstYear = 0;
    float LowAltitude = 0;
    float HighAltitude = 0;
    std::array<float, kMaxValues> Main{};
    std::array<float, kMaxValues> Change{};

    void Encode(uint8_t* record) const;
    static TIGRFModel Decode(const uint8_t* record);
};

// The working coefficients for one date: the field then and a year later.
struct TIGRFWorkingModel {
    std::string Name;
    int32_t Epoch = 0;
    double Year = 0;
    int32_t Degree = 0;
    std::array<double, TIGRFModel::kMaxValues> Now{};
    std::array<double, TIGRFModel::kMaxValues> YearLater{};
};

struct TIGRFFieldDetails {
    std::string ModelName;
    double H = 0, X = 0, Y = 0, Z = 0;
    // Annual change: D and I in minutes of arc per year, the rest in nT per year.
    double DDot = 0, IDot = 0, FDot = 0, HDot = 0, XDot = 0, YDot = 0, ZDot = 0;
};

constexpr double cNoDeclination = 999.0;

class TIGRFQMagneticDeclinationCalculator {
public:
    static constexpr uint32_t kMagic = 0x02147D87;
    static constexpr int kHeaderSize = 12;

    using TCreate = std::function<TIGRFQMagneticDeclinationCalculator*()>;
    // 0 the instance or none, 1 the instance (made on first use with Create,
    // or as a plain calculator, so the product installs its own class by
    // asking first), 2 forget it; anything else raises "Illegal request %d
    // in AccessInstance".
    static TIGRFQMagneticDeclinationCalculator* AccessInstance(int request, const TCreate& create = nullptr);
    static TIGRFQMagneticDeclinationCalculator* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    virtual ~TIGRFQMagneticDeclinationCalculator();
    TIGRFQMagneticDeclinationCalculator(const TIGRFQMagneticDeclinationCalculator&) = delete;
    TIGRFQMagneticDeclinationCalculator& operator=(const TIGRFQMagneticDeclinationCalculator&) = delete;

    virtual TIGRFWorkingModel InterpolateCoefficients(double year, const TIGRFModel& model) const;
    // Binary: true when the file is a whole image. Text: true when at least
    // two models were read. A malformed number in a text file raises
    // EConvertError. Either way the old image is replaced.
    virtual bool LoadModels(const std::string& fileName, bool binary);

    int GetLastModelIndex() const;
    TIGRFModel GetModel(int index) const;
    const std::vector<uint8_t>& Image() const { return image; }
    // The index of the model used for Year (0: now); -1 without an image.
    int ChooseModel(double year) const;

    // Latitude and longitude in degrees, altitude in km above the ellipsoid.
    // D, I in degrees and F in nT; all 999 without a model.
    void ComputeField(double year, double latitude, double longitude, double altitude, double& d, double& i,
                      double& f, TIGRFFieldDetails* details = nullptr) const;

protected:
    TIGRFQMagneticDeclinationCalculator() = default;

private:
    bool LoadText(const std::string& fileName);
    std::vector<uint8_t> image;
};

// Rhumb line from A to B (degrees) on the sphere of one nautical mile per
// minute of arc: distance in metres, bearing in degrees clockwise from north.
bool RhumbLineDistanceBearing(double latA, double lonA, double latB, double lonB, double& distance,
                              double& bearing);
