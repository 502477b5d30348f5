// Writes the reference tables that the tide tests compare the sun, moon and
// rise-set arithmetic with. Run once by hand, never by the build or the
// tests:  npm install astronomy-engine suncalc  (in a scratch folder), then
//   NODE_PATH=<scratch>/node_modules node make-tables.js <out folder>
// Times are minutes after New Zealand standard-time midnight (UTC+12).
const A = require('astronomy-engine');
const SunCalc = require('suncalc');
const fs = require('fs');
const path = require('path');
const out = process.argv[2];

const DAY = 86400000;
const mjdEpoch = Date.UTC(1858, 10, 17);
const f = (v, d) => v.toFixed(d);

// Geocentric right ascension (hours) and declination (degrees), equinox of date.
function equator(body, t) {
    const v = A.RotateVector(A.Rotation_EQJ_EQD(t), A.GeoVector(body, t, true));
    return A.EquatorFromVector(v);
}
{
    const rows = ['# mjd(UT) sunRA sunDec moonRA moonDec'];
    for (let ms = Date.UTC(1990, 0, 1, 3); ms < Date.UTC(2040, 0, 1); ms += 61.3 * DAY) {
        const t = A.MakeTime(new Date(ms));
        const s = equator(A.Body.Sun, t), m = equator(A.Body.Moon, t);
        rows.push([f((ms - mjdEpoch) / DAY, 5), f(s.ra, 5), f(s.dec, 4), f(m.ra, 5), f(m.dec, 4)].join(' '));
    }
    fs.writeFileSync(path.join(out, 'sunmoonpositions.txt'), rows.join('\n') + '\n');
}

const places = [
    ['Auckland', -36.8485, 174.7633], ['Wellington', -41.2865, 174.7762],
    ['Bluff', -46.6, 168.3333], ['Chathams', -43.9535, -176.5597],
];
function minutesOf(t, startMs) {
    if (!t) return -1;
    const m = (t.date.getTime() - startMs) / 60000;
    return m < 0 || m >= 1440 ? -1 : m;
}
{
    const rows = ['# place day-of-2026 sunrise sunset moonrise moonset suncalcRise suncalcSet (minutes after NZST midnight, -1 none)'];
    places.forEach(([name, lat, lon], p) => {
        const obs = new A.Observer(lat, lon, 0);
        for (let d = 0; d < 365; ++d) {
            const start = Date.UTC(2026, 0, 1 + d) - 12 * 3600000;
            const t0 = A.MakeTime(new Date(start));
            const ev = [[A.Body.Sun, +1], [A.Body.Sun, -1], [A.Body.Moon, +1], [A.Body.Moon, -1]].map(
                ([b, dir]) => minutesOf(A.SearchRiseSet(b, obs, dir, t0, 1), start));
            const sc = SunCalc.getTimes(new Date(start + 12 * 3600000), lat, lon);
            const scm = [sc.sunrise, sc.sunset].map(x => {
                const m = (x.getTime() - start) / 60000;
                return isNaN(m) || m < 0 || m >= 1440 ? -1 : m;
            });
            rows.push([p, d + 1, ...ev.map(v => f(v, 1)), ...scm.map(v => f(v, 1))].join(' '));
        }
    });
    fs.writeFileSync(path.join(out, 'riseset2026.txt'), rows.join('\n') + '\n');
}
{
    // Days without a rise or set at latitude 80 north and south: 1 up all day, 2 down all day, 0 an event.
    const rows = ['# latitude day-of-2026 sunKind moonKind'];
    for (const lat of [80, -80]) {
        const obs = new A.Observer(lat, 174.8, 0);
        for (let d = 0; d < 365; ++d) {
            const start = Date.UTC(2026, 0, 1 + d) - 12 * 3600000;
            const t0 = A.MakeTime(new Date(start));
            const kind = (body, limb) => {
                const ev = [+1, -1].map(dir => minutesOf(A.SearchRiseSet(body, obs, dir, t0, 1), start));
                if (ev[0] >= 0 || ev[1] >= 0) return 0;
                const eq = A.Equator(body, t0, obs, true, true);
                const h = A.Horizon(t0, obs, eq.ra, eq.dec, 'normal');
                return h.altitude > limb ? 1 : 2;
            };
            rows.push([lat, d + 1, kind(A.Body.Sun, -16 / 60), kind(A.Body.Moon, -15.5 / 60)].join(' '));
        }
    }
    fs.writeFileSync(path.join(out, 'polar2026.txt'), rows.join('\n') + '\n');
}
{
    // The moon's phase angle / 3.6 (0 new, 50 full) at noon NZST of every day 1990-2030, ten a line.
    const vals = [];
    for (let ms = Date.UTC(1990, 0, 1); ms < Date.UTC(2031, 0, 1); ms += DAY)
        vals.push(f(A.MoonPhase(new Date(ms)) / 3.6, 1));
    const rows = ['# moon phase percent at 12:00 NZST, every day from 1990-01-01, ten a line'];
    for (let i = 0; i < vals.length; i += 10) rows.push(vals.slice(i, i + 10).join(' '));
    fs.writeFileSync(path.join(out, 'moonphase1990.txt'), rows.join('\n') + '\n');
}
