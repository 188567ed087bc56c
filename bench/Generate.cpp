// qz_bench_generate: writes a text file of made-up address book or tour book
// records for the benchmark, the same bytes on every run and every machine.
//
//   qz_bench_generate addressbook|tourbook COUNT TEXT_FILE
//
// COUNT records in the export's own line format (ISO-8859-1, tabs, CR LF,
// coordinates with a decimal comma). An address book holds destinations
// only; a tour book begins with a tour header and has one header before
// every ten stops. Names are 10 to 30 characters of two to four words; every
// destination has three or four components (city, street, house number and,
// for half of them, a postcode); text0 and text1 are each filled for half of
// the records; coordinates lie over Europe. Some texts hold ä, ö, ü and ß.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

// SplitMix64: small, fast and fully defined, so the data never depends on
// the standard library's generators.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < bound
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    // A double in [low, high), with all 53 bits of precision.
    double between(double low, double high)
    {
        return low + (high - low) * (static_cast<double>(next() >> 11) / 9007199254740992.0);
    }
    template <std::size_t N>
    std::string_view pick(const std::string_view (&words)[N])
    {
        return words[below(N)];
    }

private:
    std::uint64_t state_;
};

// Word lists in UTF-8; written out as ISO-8859-1.
constexpr std::string_view firstNames[] = {
    "Anna", "Jürgen", "Sören", "Björn", "Käthe", "Maximilian", "Ute", "Hans", "Grete", "Jörg",
    "Lukas", "Sophie", "Özlem", "Marie", "Klaus", "Dörte", "Paul", "Ines", "Günther", "Lea",
    "Friedrich", "Elif", "Bärbel", "Tom",
};
constexpr std::string_view lastNames[] = {
    "Müller", "Schmidt", "Weiß", "Schäfer", "Groß", "Köhler", "Becker", "Hoffmann", "Krüger",
    "Bauer", "Schröder", "Neumann", "Lößner", "Wagner", "Jäger", "Fuchs", "Strauß", "Vogel",
    "Brückner", "Meier", "Zimmermann", "Öztürk", "Hübner", "Keller",
};
constexpr std::string_view nameExtras[] = {
    "Praxis", "Büro", "Werkstatt", "Café", "Bäckerei", "Oma", "Ferienhaus", "Zahnarzt", "Tante",
    "Hotel", "Garage", "Kita",
};
constexpr std::string_view cities[] = {
    "München", "Köln", "Düsseldorf", "Nürnberg", "Würzburg", "Göttingen", "Lübeck", "Saarbrücken",
    "Berlin", "Hamburg", "Wien", "Zürich", "Graz", "Mönchengladbach", "Fürth", "Osnabrück",
    "Paris", "Lyon", "Milano", "Praha", "Kraków", "Bruxelles", "Straßburg", "Bremen",
    "Gelsenkirchen", "Tübingen", "Passau", "Füssen",
};
constexpr std::string_view streets[] = {
    "Hauptstraße", "Bahnhofstraße", "Schloßallee", "Gartenweg", "Mühlenstraße", "Am Brückenhof",
    "Königsweg", "Lindenstraße", "Rue de la Paix", "Via Roma", "Große Bleiche", "Kirchplatz",
    "Fährstraße", "Römerweg", "Grüner Winkel", "Kaiserstraße", "Hölderlinweg", "Marktplatz",
};
constexpr std::string_view notes[] = {
    "Tor 3, klingeln", "nur vormittags", "Parkplatz hinter dem Haus", "Tel. 089 1234567",
    "Anlieferung über Hof", "geöffnet Mo-Fr", "Schlüssel beim Nachbarn", "Grüße an Jürgen",
    "Ladesäule vorhanden", "Einfahrt enge Kurve",
};
constexpr std::string_view tourWords[] = {
    "Frühjahrstour", "Alpenüberquerung", "Ostsee", "Weinstraße", "Nordkap", "Bodensee",
    "Schwarzwald", "Dolomiten", "Elbradweg", "Städtereise",
};

// UTF-8 text of code points below U+0100, as ISO-8859-1.
void appendLatin1(std::string& out, std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Two to four words of 10 to 30 characters in all.
std::string personName(Random& random)
{
    for (;;) {
        std::string name;
        if (random.chance(30)) {
            appendLatin1(name, random.pick(nameExtras));
            name += ' ';
        }
        appendLatin1(name, random.pick(firstNames));
        if (random.chance(25)) {
            name += ' ';
            appendLatin1(name, random.pick(firstNames));
        }
        name += ' ';
        appendLatin1(name, random.pick(lastNames));
        if (name.size() >= 10 && name.size() <= 30)
            return name;
    }
}

void appendQuoted(std::string& line, std::string_view text)
{
    line += '"';
    line += text;
    line += '"';
}

// Six decimals with a decimal comma, as the export writes them.
void appendCoordinate(std::string& line, double degrees)
{
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 6).ptr;
    for (char* c = text; c != end; ++c)
        line += *c == '.' ? ',' : *c;
}

void appendDestination(std::string& line, Random& random)
{
    std::string text;
    appendQuoted(line, personName(random));  // name
    line += '\t';
    text.clear();
    appendLatin1(text, random.pick(cities));
    appendQuoted(line, text);  // component1: city
    line += '\t';
    text.clear();
    appendLatin1(text, random.pick(streets));
    appendQuoted(line, text);  // component2: street
    line += '\t';
    appendQuoted(line, std::to_string(1 + random.below(180)));  // component3: number
    line += '\t';
    appendQuoted(line, "");  // column 4: component5, unused
    line += '\t';
    // column 5: component4, a postcode for half of the records
    appendQuoted(line, random.chance(50) ? std::to_string(10000 + random.below(90000)) : "");
    line += '\t';
    appendCoordinate(line, random.between(-10.0, 30.0));  // longitude
    line += '\t';
    appendCoordinate(line, random.between(36.0, 70.0));  // latitude
    for (int i = 0; i < 2; ++i) {  // text0, text1: half of them filled
        line += '\t';
        text.clear();
        if (random.chance(50))
            appendLatin1(text, random.pick(notes));
        appendQuoted(line, text);
    }
}

void appendTourHeader(std::string& line, Random& random, long number)
{
    std::string text;
    appendLatin1(text, random.pick(tourWords));
    text += ' ';
    text += std::to_string(2000 + random.below(27));
    text += " Nr. ";
    text += std::to_string(number);
    appendQuoted(line, text);
}

int usage()
{
    std::fputs("usage: qz_bench_generate addressbook|tourbook COUNT TEXT_FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    std::string_view kind = argv[1];
    if (kind != "addressbook" && kind != "tourbook")
        return usage();
    bool tourBook = kind == "tourbook";
    long count = 0;
    std::string_view countText = argv[2];
    if (std::from_chars(countText.data(), countText.data() + countText.size(), count).ec !=
            std::errc() || count < 0)
        return usage();

    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    Random random(tourBook ? 0x7045ull : 0xADD2E55ull);
    std::string line;
    long tours = 0;
    for (long i = 0; i < count; ++i) {
        line.clear();
        if (tourBook && i % 11 == 0)
            appendTourHeader(line, random, ++tours);
        else
            appendDestination(line, random);
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
