#!/usr/bin/env python3
"""Writes the UTF-8 bench publication into a directory: the same prose-like lines, with
accented words and box lines, once in CP437 bytes and once in UTF-8, each about 1 GB; a
1 GB chapter of Chinese prose (wide characters, two cells each) and one of accented Latin
and Cyrillic prose; a chapter of 10,000 lines of 40 Chinese characters (full rows); and
the index naming them (chapters 1 CP437, 2 UTF-8, 3 Chinese, 4 Latin and Cyrillic, 5 the
full rows)."""
import os
import random
import sys

from gen import prose_line

WORDS = ("the of and to in a is that for it as was with be by on not he this are or his "
         "from at which but have an they you were her she there one all we can their has "
         "been if more when will would who so no chapter window line reader screen page "
         "café crème naïve déjà über señor ½ £ ─────── ═══").split()


# Common Chinese characters and the full-width comma and stop.
HANZI = ("的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之"
         "过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前"
         "所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声"
         "全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使"
         "，。")
# Prose of accented Latin (French, German, Polish, Turkish) and of Cyrillic (Russian).
LATIN = ("le la les de des et une que pour dans avec être été déjà très après où français "
         "der die das und ist nicht über für schön Straße größer Mädchen "
         "że się jest nie jak już może będzie gdzie żółć łódź "
         "bir ve çok değil için güzel şehir İstanbul öğretmen").split()
CYRILLIC = ("и в не на я что тот быть с а весь это как она по но они к у ты из мы за вы так же от "
            "сказать этот который мочь человек о один ещё бы такой только себя свой какой когда уже "
            "для вот кто да говорить год знать мой до или если время рука нет самый ни стать большой "
            "даже другой наш съешь мягких французских булок выпей чаю").split()


def latin_cyrillic_line(rng):
    """A prose line of accented Latin or of Cyrillic words, 0 to 120 characters."""
    return prose_line(rng, LATIN if rng.random() < 0.5 else CYRILLIC)


def chinese_line(rng, n=None):
    """A line of 0 to 60 Chinese characters (0 to 120 cells), ending with a line feed."""
    if n is None:
        n = rng.choice((0, rng.randint(1, 20), rng.randint(20, 40), rng.randint(30, 60)))
    return "".join(rng.choice(HANZI) for _ in range(n)) + "\n"


def prose_lines(rng, count):
    """count lines of 0 to 120 characters, as the viewer bench's prose."""
    return "".join(prose_line(rng, WORDS) for _ in range(count))


def write_gb(path, chunk):
    if os.path.exists(path):
        return
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        for _ in range((1 << 30) // len(chunk) + 1):
            f.write(chunk)
    os.replace(tmp, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    text = prose_lines(random.Random(1), 70000)
    write_gb(os.path.join(out, "cp437.txt"), text.encode("cp437"))
    write_gb(os.path.join(out, "utf8.txt"), text.encode("utf-8"))
    rng = random.Random(2)
    write_gb(os.path.join(out, "chinese.txt"), "".join(chinese_line(rng) for _ in range(40000)).encode("utf-8"))
    rng = random.Random(3)
    write_gb(os.path.join(out, "latcyr.txt"),
             "".join(latin_cyrillic_line(rng) for _ in range(40000)).encode("utf-8"))
    full = os.path.join(out, "zhrows.txt")
    if not os.path.exists(full):
        rng = random.Random(4)
        with open(full, "wb") as f:
            f.write("".join(chinese_line(rng, 40) for _ in range(10000)).encode("utf-8"))
    names = ["CP437, 1 GB", "UTF-8, 1 GB", "Chinese, 1 GB", "Latin and Cyrillic, 1 GB", "Chinese rows"] + [""] * 15
    files = ["cp437.txt", "utf8.txt", "chinese.txt", "latcyr.txt", "zhrows.txt"]
    index = "\n".join(["UTF-8 bench", "", "", "", "", "no sound", ""] + names + files) + "\n"
    with open(os.path.join(out, "zorp.loc"), "w") as f:
        f.write(index)


if __name__ == "__main__":
    main()
