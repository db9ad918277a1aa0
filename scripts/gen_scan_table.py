#!/usr/bin/env python3
"""Writes protocol/scan_data_builtin.cpp, the built-in scan table.

The table reads like one heat pump's recording: for each device (CAN id) the
parameters it answered, with values of the kind the parameter's name and value
type call for (tenths of a degree, times, dates, time domains in quarter hours,
switch states, counters, software numbers). Names and types come from
protocol/elster_table_rows.cpp. The output is deterministic; the build never
runs this script: its output is committed.

    python3 scripts/gen_scan_table.py            # rewrites the file
    python3 scripts/gen_scan_table.py --check    # fails when the file differs
"""

import pathlib
import re
import sys

TOP = pathlib.Path(__file__).resolve().parent.parent
ROWS_FILE = TOP / "protocol" / "elster_table_rows.cpp"
OUT_FILE = TOP / "protocol" / "scan_data_builtin.cpp"

# Devices in table order and how many parameters each answered.
GROUPS = [
    (0x000, 2),
    (0x180, 325),
    (0x301, 297),
    (0x302, 297),
    (0x303, 3764),
    (0x480, 336),
    (0x500, 3758),
    (0x601, 301),
    (0x602, 301),
    (0x603, 3763),
]
TOTAL = 13144

GERAETE_ID = 0x000B
AUSSENTEMP = 0x000C
SOFTWARE_NUMMER = 0x0199
SOFTWARE_VERSION = 0x019A
BUSFEHLER = 0x0A26
NOT_AVAILABLE = 0x8000

# The device code this recording yields: the 0x480 pair keeps software number
# and version in the high byte, so the code is 0x4A07 ("74-07").
DEVICE_ID = 0x4A07
FIXED_VALUES = {
    (0x480, SOFTWARE_NUMMER): 0x4A00,
    (0x480, SOFTWARE_VERSION): 0x0700,
    (0x500, SOFTWARE_NUMMER): 0x0162,
    (0x500, SOFTWARE_VERSION): 0x0009,
    (0x303, SOFTWARE_NUMMER): 0x0135,
    (0x303, SOFTWARE_VERSION): 0x0004,
    (0x603, SOFTWARE_NUMMER): 0x00E1,
    (0x603, SOFTWARE_VERSION): 0x0003,
    (0x180, SOFTWARE_NUMMER): 0x0174,
    (0x180, SOFTWARE_VERSION): 0x0002,
    (0x000, BUSFEHLER): 0x0000,
}

# Rows a device must have, and rows it must lack: the device-code walk has to
# reach the 0x480 pair first, so 0x601 and 0x301 hold no software number.
REQUIRED = {
    0x000: {GERAETE_ID, BUSFEHLER},
    0x180: {GERAETE_ID, AUSSENTEMP},
    0x301: {GERAETE_ID},
    0x302: {GERAETE_ID},
    0x480: {GERAETE_ID, SOFTWARE_NUMMER, SOFTWARE_VERSION},
    0x601: {GERAETE_ID},
    0x602: {GERAETE_ID},
}
EXCLUDED = {
    0x301: {SOFTWARE_NUMMER, SOFTWARE_VERSION},
    0x302: {SOFTWARE_NUMMER, SOFTWARE_VERSION},
    0x601: {SOFTWARE_NUMMER, SOFTWARE_VERSION},
    0x602: {SOFTWARE_NUMMER, SOFTWARE_VERSION},
}

# The moment of the recording: Saturday 15 June 2024, about 14:37.
DAY, MONTH, YEAR, HOUR, MINUTE = 15, 6, 24, 14, 37

# Known values of the tenth-degree parameters, in tenths.
TENTHS = {
    "KESSELSOLLTEMP": 352, "SPEICHERSOLLTEMP": 480, "VORLAUFSOLLTEMP": 350,
    "RAUMSOLLTEMP_I": 210, "RAUMSOLLTEMP_II": 200, "RAUMSOLLTEMP_III": 190,
    "RAUMSOLLTEMP_NACHT": 180, "AUSSENTEMP": 215, "SAMMLERISTTEMP": 338,
    "SPEICHERISTTEMP": 467, "VORLAUFISTTEMP": 342, "RAUMISTTEMP": 214,
    "VERSTELLTE_RAUMSOLLTEMP": 210, "EINSTELL_SPEICHERSOLLTEMP": 500,
    "RUECKLAUFISTTEMP": 298, "HYSTERESEZEIT": 20, "MAX_TEMP_KESSEL": 600,
    "FEUCHTE": 483, "HZK_KURVENABSTAND": 0, "KESSELSOLLTEMP_2WE": 350,
    "MAX_WW_TEMP": 650, "BIVALENTPARALLELTEMPERATUR_HZG": -30,
    "BIVALENTPARALLELTEMPERATUR_WW": -30, "BIVALENZALTERNATIVTEMPERATUR_HZG": -200,
    "BIVALENZALTERNATIVTEMPERATUR_WW": -200, "QUELLENSOLLTEMPERATUR": -100,
    "AUSSENTEMPERATUR_WARMWASSER": 100, "SOLARDIFFERENZ": 60, "SOLARTEMP_MAX": 900,
    "ESTRICH_SOCKELTEMPERATUR": 250, "ESTRICH_MAX_TEMPERATUR": 400,
    "SW_AUSSENTEMP": 150, "QUELLE_IST": 124, "PUFFERSOLL": 340, "WPVORLAUFIST": 351,
    "HILFSKESSELSOLL": 200, "FUEHLER_1": 221, "FUEHLER_2": 219,
    "MAX_HEIZUNG_TEMP": 550, "VORLAUFSOLL_GEBLAESE": 150, "RAUMSOLL_GEBLAESE": 240,
    "HYSTERESE_GEBLAESE": 20, "VORLAUFSOLL_FLAECHE": 180, "RAUMSOLL_FLAECHE": 250,
    "TAUPUNKT_TEMP": 128, "HEISSGAS_TEMP": 712, "SOLAR_KOLLEKTORSCHUTZTEMP": 1200,
    "ANZEIGE_HOCHDRUCK": 186, "ANZEIGE_NIEDERDRUCK": 71, "VERDICHTER": 0,
    "VORLAUFISTTEMP_WP_IWS": 349, "RUECKLAUFISTTEMP_WP_IWS": 301,
    "AUSSEN_FROSTTEMP": 40, "EINSTELL_SPEICHERSOLLTEMP2": 450,
}

# Byte-swapped parameters whose value is known (the value sits in the high byte).
LITTLE_ENDIAN = {
    "TAG": DAY, "MONAT": MONTH, "JAHR": YEAR, "STUNDE": HOUR, "MINUTE": MINUTE,
    "WOCHENTAG": 6, "FERIENANFANG_TAG": 1, "FERIENANFANG_MONAT": 1,
    "FERIENANFANG_JAHR": YEAR, "FERIENENDE_TAG": 1, "FERIENENDE_MONAT": 1,
    "FERIENENDE_JAHR": YEAR, "SPRACHE": 0, "ESTRICHFUNKTION": 0,
}

ZERO_PREFIXES = ("TEST_OBJEKT", "DEBUG", "DUMMY", "INFOBLOCK", "SOFTWARE_SIMULATION",
                 "START_BEREICH", "ENDE_", "FEHLER", "RESET", "LOAD_")
SWITCH_WORDS = ("PUMPE", "EIN_AUS", "AKTIV", "FREIGABE", "SPERRE", "RELAIS", "VENTIL",
                "JA_NEIN", "ON_OFF", "AUSGANG", "EINGANG", "SCHALTER", "_EIN", "_AUS")
HOUR_COUNTERS = ("LAUFZEIT", "STUNDEN", "BETRIEBSZEIT", "NETZBETRIEB", "BRENNERBETRIEB")
EVENT_COUNTERS = ("STARTS", "ANZAHL", "ZAEHLER", "ZYKLEN", "SCHALTSPIELE")
ENERGY_COUNTERS = ("ERTRAG", "_KWH", "_MWH", "_WH", "KWATT", "MWATT", "WATT", "VERBRAUCH")
ID_WORDS = ("KENNUNG", "NUMMER", "CODE", "CRC", "KEY", "DONGLE", "SERIEN", "FIRMWARE")
CHOICE_WORDS = ("SPRACHE", "MODE", "ART", "TYP", "AUSWAHL", "KONFIG", "PROG", "NIVEAU")


class Dice:
    """splitmix64: the same numbers on every Python, from a seed of our own."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def between(self, low, high):
        return low + self.below(high - low + 1)

    def pick(self, items):
        return items[self.below(len(items))]


def read_parameters():
    """Index -> (name, type) of the first table row of each index."""
    text = ROWS_FILE.read_text()
    row = re.compile(r'\{\s*"([^"]+)"\s*,\s*(0x[0-9a-fA-F]+)\s*,\s*(\w+)\s*\}')
    params = {}
    for name, index, kind in row.findall(text):
        if kind not in TYPE_CODES:
            kind = "et_dec_val"  # the two flow temperatures typed per build
        params.setdefault(int(index, 16), (name, kind))
    if len(params) < 3000:
        sys.exit("gen_scan_table: too few rows read from %s" % ROWS_FILE)
    return params


TYPE_CODES = ("et_default", "et_dec_val", "et_cent_val", "et_mil_val", "et_byte", "et_bool",
              "et_little_bool", "et_double_val", "et_triple_val", "et_little_endian",
              "et_betriebsart", "et_zeit", "et_datum", "et_time_domain", "et_dev_nr",
              "et_err_nr", "et_dev_id")


def tenths_by_name(name, dice):
    if "AUSSEN" in name:
        return 215
    if "WW" in name or "SPEICHER" in name or "PUFFER" in name or "WASSER" in name:
        return dice.between(400, 520)
    if "RAUM" in name:
        return dice.between(195, 225)
    if "VORLAUF" in name:
        return dice.between(300, 380)
    if "RUECKLAUF" in name:
        return dice.between(270, 320)
    if "SOLAR" in name or "KOLLEKTOR" in name:
        return dice.between(250, 700)
    if "MAX" in name:
        return dice.between(11, 15) * 50
    if "MIN" in name:
        return dice.between(1, 4) * 50
    if "HYSTERESE" in name or "DIFFERENZ" in name:
        return dice.between(2, 10) * 10
    return dice.between(150, 450)


def time_domain(name):
    """Switching times in quarter hours; second and third points mostly unused."""
    unused = 0x8080
    if "SCHALT_2" in name or "SCHALT_3" in name:
        return unused
    weekend = "_SA" in name or "_SO" in name
    if name.startswith("HEIZPROG_1"):
        return (28 << 8 | 92) if weekend else (24 << 8 | 88)  # 07:00-23:00, 06:00-22:00
    if name.startswith("W_WASSERPROG_1"):
        return (24 << 8 | 84) if weekend else (20 << 8 | 84)  # 06:00-21:00, 05:00-21:00
    if name.startswith("ZIRKPROG_1"):
        return 24 << 8 | 28  # 06:00-07:00
    return unused


def fault_field(name, kind):
    """The error list keeps two old entries; the rest is empty."""
    number = int(name.rsplit("_", 1)[1])
    entry, field = (number - 1) // 7, (number - 1) % 7 + 1
    if kind == "et_dev_nr":
        return 0 if entry < 2 else 0x0080
    if kind == "et_err_nr":
        return (26, 5)[entry] if entry < 2 else 0
    if entry >= 2:
        return 0
    # field 1..4: day, month, hour, minute of the entry; field 7: count
    return {1: (3, 11)[entry], 2: (2, 1)[entry], 3: (6, 22)[entry], 4: (12, 48)[entry],
            7: (1, 3)[entry]}.get(field, 0)


def default_value(name, dice):
    if name.startswith(ZERO_PREFIXES):
        return 0
    if "TEMP" in name:
        return tenths_by_name(name, dice)
    if any(word in name for word in HOUR_COUNTERS):
        return dice.between(0, 21000)
    if any(word in name for word in EVENT_COUNTERS):
        return dice.between(0, 30000)
    if any(word in name for word in ENERGY_COUNTERS):
        return dice.between(0, 999)
    if "DREHZAHL" in name:
        return dice.between(0, 300) * 10
    if "DRUCK" in name:
        return dice.between(15, 25)
    if "ZEIT" in name or "DAUER" in name:
        return dice.pick((5, 10, 15, 20, 30, 45, 60, 90, 120, 180))
    if "STATUS" in name:
        return dice.pick((0, 0, 1, 2, 3, 4, 8, 0x11, 0x40, 0x101))
    if any(word in name for word in SWITCH_WORDS):
        return dice.below(2)
    if any(word in name for word in ID_WORDS):
        return dice.between(1, 0x7FFF)
    if any(word in name for word in CHOICE_WORDS):
        return dice.below(6)
    if "HYSTERESE" in name:
        return dice.between(5, 50)
    if "KURVE" in name:
        return dice.between(20, 100)
    if "MODGRAD" in name or "PROZENT" in name or "LEISTUNG" in name:
        return dice.between(0, 100)
    roll = dice.below(100)
    if roll < 60:
        return 0
    if roll < 85:
        return dice.between(1, 10)
    return dice.between(10, 500)


def value_of(can_id, index, name, kind):
    """A value of the recording: the same for an index on every device unless
    the parameter is a measurement or counter of the device itself."""
    if (can_id, index) in FIXED_VALUES:
        return FIXED_VALUES[(can_id, index)]
    shared = Dice(index * 0x10001 + 7)
    own = Dice((can_id << 16 | index) * 0x9E37 + 11)
    if name is None:  # a parameter the table does not name
        return default_value("", own)
    if name.startswith("FEHLERFELD_"):
        return fault_field(name, kind)
    if kind == "et_dec_val":
        value = TENTHS.get(name)
        if value is None:
            value = tenths_by_name(name, shared)
        if "IST" in name and name != "AUSSENTEMP":
            value += own.between(-3, 3)  # read a moment apart on each device
        return value
    if kind == "et_cent_val":
        return 45  # heating curve 0.45
    if kind == "et_mil_val":
        return own.between(500, 9000)
    if kind == "et_byte":
        return -8  # evaporator at -8 degrees
    if kind == "et_bool":
        return 0
    if kind == "et_little_bool":
        return 0x0100  # summer mode, automatic hot water: on
    if kind == "et_double_val":
        return own.between(0, 999)
    if kind == "et_triple_val":
        return own.between(0, 30)
    if kind == "et_little_endian":
        if name in LITTLE_ENDIAN:
            return LITTLE_ENDIAN[name] << 8
        if name == "SEKUNDE":
            return own.between(0, 59) << 8
        if "STATUS" in name:
            return shared.pick((0, 1, 2, 3, 5, 9)) << 8
        return shared.below(4) << 8
    if kind == "et_betriebsart":
        return 0x0200  # Automatik
    if kind == "et_zeit":
        minute = MINUTE + GROUP_ORDER[can_id] // 3  # asked one after the other
        return minute << 8 | HOUR
    if kind == "et_datum":
        return DAY << 8 | MONTH
    if kind == "et_time_domain":
        return time_domain(name)
    if kind == "et_dev_id":
        return DEVICE_ID
    return default_value(name, shared)


GROUP_ORDER = {can_id: n for n, (can_id, _) in enumerate(GROUPS)}


def choose_indexes(can_id, count, named, unnamed):
    """The indexes a device answered, ascending."""
    required = REQUIRED.get(can_id, set())
    excluded = EXCLUDED.get(can_id, set())
    if count >= len(named):
        chosen = set(named) | set(unnamed[: count - len(named)])
    else:
        pool = [index for index in named if index not in required and index not in excluded]
        dice = Dice(can_id * 0x51ED27 + 3)
        chosen = set(required)
        while len(chosen) < count:
            chosen.add(pool[dice.below(len(pool))])
    chosen -= excluded
    if len(chosen) != count or not required <= chosen:
        sys.exit("gen_scan_table: group 0x%03x came out wrong" % can_id)
    return sorted(chosen)


def build_rows(params):
    named = sorted(params)
    # Indexes the table does not name, from the low end, for devices that
    # answer more than the table knows.
    unnamed = [index for index in range(1, 0x10000) if index not in params]
    rows = []
    for can_id, count in GROUPS:
        for index in choose_indexes(can_id, count, named, unnamed):
            name, kind = params.get(index, (None, "et_default"))
            value = value_of(can_id, index, name, kind) & 0xFFFF
            if value == NOT_AVAILABLE:
                value = 0x7FFF
            rows.append((can_id, index, value, name))
    return rows


def check_rows(rows):
    if len(rows) != TOTAL:
        sys.exit("gen_scan_table: %d rows instead of %d" % (len(rows), TOTAL))
    for before, row in zip(rows, rows[1:]):
        if before[0] == row[0] and before[1] >= row[1]:
            sys.exit("gen_scan_table: group 0x%03x out of order" % row[0])
    if any(row[2] == NOT_AVAILABLE for row in rows):
        sys.exit("gen_scan_table: a row holds 0x8000")


def render(rows):
    lines = [
        "// Generated by scripts/gen_scan_table.py from the parameter names and types of",
        "// protocol/elster_table_rows.cpp. Do not edit: change the script and run it again.",
        "//",
        "// The built-in scan table: one heat pump's recorded answers, grouped by the",
        "// CAN id of the device, each group ascending by Elster index.",
        "",
        '#include "protocol/scan_table.h"',
        "",
        "// clang-format off",
        "scan_data scan_data_builtin[scan_data_builtin_count] = {",
    ]
    previous = None
    for can_id, index, value, name in rows:
        if previous is not None and can_id != previous:
            lines.append("")
        previous = can_id
        lines.append("    {0x%03x, 0x%04x, 0x%04x},  // %s" % (can_id, index, value,
                                                            name or "unnamed"))
    lines += ["};", "// clang-format on", ""]
    return "\n".join(lines)


def main():
    rows = build_rows(read_parameters())
    check_rows(rows)
    text = render(rows)
    if "--check" in sys.argv[1:]:
        if OUT_FILE.read_text() != text:
            sys.exit("gen_scan_table: %s is not the script's output" % OUT_FILE)
        return
    OUT_FILE.write_text(text)


if __name__ == "__main__":
    main()
