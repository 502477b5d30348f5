#include "places/tides/QCMoonTides.h"

#include "foundation/objects/QPack.h"

int32_t TideBlockYearCount(const uint8_t* block, size_t size)
{
    if (!block || size <= static_cast<size_t>(kTideBlockHeaderSize))
        return 0;
    const int32_t years = block[4] | (block[5] << 8);
    return size == static_cast<size_t>(kTideBlockHeaderSize) + static_cast<size_t>(years) * kTideYearRecordSize
               ? years
               : 0;
}

QC_DEFINE_CLASS(TQCPortsRoot, {
    .Name = "TQCPortsRoot",
    .Parent = &TQCRoot::StaticClass,
    .Code = 110,
    .Caption = "Port Data",
    .ChildClasses = std::vector<TQCClassRef>{&TQCStandardPort::StaticClass},
})

QC_DEFINE_CLASS(TQCAbsPort, {
    .Name = "TQCAbsPort",
    .Parent = &TQC::StaticClass,
    .PersistentIDs = false,
    .Properties =
        {
            {"MHW", "Mean High Water", ptNumber, pstDouble},
            {"MHWN", "Mean High Water Neap", ptNumber, pstDouble},
            {"MHWS", "Mean High Water Spring", ptNumber, pstDouble},
            {"MLW", "Mean Low Water", ptNumber, pstDouble},
            {"MLWN", "Mean Low Water Neap", ptNumber, pstDouble},
            {"MLWS", "Mean Low Water Spring", ptNumber, pstDouble},
            {"MSL", "Mean Spring Level", ptNumber, pstDouble},
            {"LON", "Latitude", ptNumber, pstDouble},
            {"LAT", "Longitude", ptNumber, pstDouble},
            {"NOR", "Easting", ptNumber, pstDouble},
            {"EAS", "Northing", ptNumber, pstDouble},
        },
    .ChildClasses = std::vector<TQCClassRef>{},
})

double TQCAbsPort::GetValue(int index) const
{
    return index >= piMHW && index < PropertyCountOfAbsPort ? Values[index - piMHW] : 0.0;
}

void TQCAbsPort::SetValue(int index, double value)
{
    if (index >= piMHW && index < PropertyCountOfAbsPort)
        Values[index - piMHW] = value;
}

long double TQCAbsPort::GetPropertyNumber(int index)
{
    if (index >= piMHW && index < PropertyCountOfAbsPort)
        return Values[index - piMHW];
    return TQC::GetPropertyNumber(index);
}

void TQCAbsPort::SetPropertyNumber(int index, long double value)
{
    if (index >= piMHW && index < PropertyCountOfAbsPort)
        return SetValue(index, static_cast<double>(value));
    TQC::SetPropertyNumber(index, value);
}

QC_DEFINE_CLASS(TQCStandardPort, {
    .Name = "TQCStandardPort",
    .Parent = &TQCAbsPort::StaticClass,
    .Code = 112,
    .Caption = "Standard Port",
    .Properties = {{"YTI", "Years Tide Data", ptBinary, 41}},
    .ChildClasses = std::vector<TQCClassRef>{&TQCSecondaryPort::StaticClass},
})

int32_t TQCStandardPort::YearCount() { return TideBlockYearCount(TideData.data(), TideData.size()); }

bool TQCStandardPort::FindYear(int year, int& index)
{
    const int32_t years = YearCount();
    for (int32_t i = 0; i < years; ++i) {
        const uint8_t* record = TideData.data() + kTideBlockHeaderSize + static_cast<size_t>(i) * kTideYearRecordSize;
        if (static_cast<int16_t>(record[0] | (record[1] << 8)) == year) {
            index = i + 1;
            return true;
        }
    }
    return false;
}

const uint8_t* TQCStandardPort::GetTideData(int32_t& size) const
{
    size = static_cast<int32_t>(TideData.size());
    return TideData.empty() ? nullptr : TideData.data();
}

void TQCStandardPort::SetTideData(int32_t size, const uint8_t* data)
{
    if (size > 0 && data)
        TideData.assign(data, data + size);
    else
        TideData.clear();
    Notify(this, cfValue | cfMapObjectContent, true);
}

const uint8_t* TQCStandardPort::GetPropertyBinary(int index, int32_t& size)
{
    if (index != piYearsTideData)
        return TQCAbsPort::GetPropertyBinary(index, size);
    return GetTideData(size);
}

void TQCStandardPort::SetPropertyBinary(int index, int32_t size, const uint8_t* data)
{
    if (index != piYearsTideData)
        return TQCAbsPort::SetPropertyBinary(index, size, data);
    SetTideData(size, data);
}

QC_DEFINE_CLASS(TQCSecondaryPort, {
    .Name = "TQCSecondaryPort",
    .Parent = &TQCAbsPort::StaticClass,
    .Code = 114,
    .Caption = "Secondary Port",
    .ChildClasses = std::vector<TQCClassRef>{},
})
