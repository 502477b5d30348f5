// Predicts the high and low waters of New Zealand's tide stations for two
// years from the harmonic constituents of @neaps/tide-database with
// @neaps/tide-predictor, and writes them as text for brakon_tideports:
//   P <name> <latitude> <longitude> <MHW> <MHWN> <MHWS> <MLW> <MLWN> <MLWS> <MSL>
//   E <year> <month> <day> <minutes after midnight> <metres> <H|L>
// in New Zealand standard time (UTC+12), heights above the station's chart
// datum. Run by `make demo-data` (scripts/export-tide-ports.sh), never by the tests.
//   node predict.mjs <first year> <years> <out file> [station names, comma separated]
import { stations } from "@neaps/tide-database";
import { createTidePredictor } from "@neaps/tide-predictor";
import fs from "node:fs";

const [firstYear, yearCount, out, only] = [Number(process.argv[2]), Number(process.argv[3]), process.argv[4], process.argv[5]];
const wanted = only ? new Set(only.split(",")) : null;
const HOUR = 3600000;
// Places the database gives wrongly, put right: Owenga on Chatham Island
// lies at 176.37 W (44.02 S), listed there east of Greenwich.
const corrected = { Owenga: { longitude: -176.3675 } };
const seen = new Set();
const lines = [];
for (const s of stations) {
    // Tide stations of the country itself (not its Antarctic bases), one per name.
    if (s.country_code !== "NZ" || s.kind !== "tide" || s.latitude > -30 || s.latitude < -53) continue;
    if (seen.has(s.name) || (wanted && !wanted.has(s.name))) continue;
    seen.add(s.name);
    const msl = s.datums && Number.isFinite(s.datums.MSL) ? s.datums.MSL : 0;
    const start = new Date(Date.UTC(firstYear, 0, 1) - 12 * HOUR - 6 * HOUR);
    const end = new Date(Date.UTC(firstYear + yearCount, 0, 1) - 12 * HOUR + 6 * HOUR);
    const extremes = createTidePredictor(s.harmonic_constituents).getExtremesPrediction({ start, end });
    const highs = [], lows = [];
    const events = [];
    for (const e of extremes) {
        const level = e.level + msl;
        (e.high ? highs : lows).push(level);
        // Standard time, rounded to the 6-minute steps the tables keep.
        const local = new Date(Math.round((e.time.getTime() + 12 * HOUR) / 360000) * 360000);
        if (local.getUTCFullYear() < firstYear || local.getUTCFullYear() >= firstYear + yearCount) continue;
        const minutes = local.getUTCHours() * 60 + local.getUTCMinutes();
        events.push(["E", local.getUTCFullYear(), local.getUTCMonth() + 1, local.getUTCDate(), minutes,
                     level.toFixed(2), e.high ? "H" : "L"].join("\t"));
    }
    // Levels from the predicted waters: the means, and the means of the
    // upper and lower sixths for springs and neaps.
    const mean = (a) => a.reduce((x, y) => x + y, 0) / Math.max(1, a.length);
    const sorted = (a) => [...a].sort((x, y) => x - y);
    const sixth = (a, top) => { const b = sorted(a), n = Math.max(1, Math.floor(b.length / 6)); return mean(top ? b.slice(-n) : b.slice(0, n)); };
    const levels = [mean(highs), sixth(highs, false), sixth(highs, true), mean(lows), sixth(lows, true), sixth(lows, false), msl];
    const place = { latitude: s.latitude, longitude: s.longitude, ...corrected[s.name] };
    lines.push(["P", s.name, place.latitude.toFixed(5), place.longitude.toFixed(5), ...levels.map((v) => v.toFixed(2))].join("\t"));
    lines.push(...events);
}
fs.writeFileSync(out, lines.join("\n") + "\n");
console.log(`${seen.size} stations written to ${out}`);
