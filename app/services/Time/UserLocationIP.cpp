/*
 * Looks up the device's country over HTTP and works out its region locally. The constructor parses
 * the embedded JSON table once into m_RegionDB, which keeps the regions in a list because their
 * order decides ties. RequestInfo fills m_Info when an answer parses, and GetRegion searches the
 * table with the country code held there, so region queries give an empty result until a request
 * has succeeded. The region is computed anew at each call, not cached.
 */
#include "app/services/Time/UserLocationIP.h"

#include <algorithm>
#include <cctype>

#include "app/core/RunMode.h"
#include "app/core/json/JsonService.h"
#include "app/core/settings/DeploymentSettings.h"
#include "engine/core/Log.h"

namespace Qor {

// Regions in lookup order, each with its countries (lower-case code -> lower-case name).
const char* const UserLocationIP::COUNTRY_REGION_DB = R"JSON([
{
  "gdpr": {
    "ch": "switzerland",
    "ee": "estonia",
    "cz": "czech republic",
    "at": "austria",
    "ie": "ireland",
    "gr": "greece",
    "nl": "netherlands",
    "pt": "portugal",
    "lv": "latvia",
    "lt": "lithuania",
    "lu": "luxembourg",
    "es": "spain",
    "it": "italy",
    "ro": "romania",
    "pl": "poland",
    "be": "belgium",
    "fr": "france",
    "bg": "bulgaria",
    "dk": "denmark",
    "hr": "croatia",
    "de": "germany",
    "hu": "hungary",
    "fi": "finland",
    "cy": "cyprus",
    "sk": "slovakia",
    "mt": "malta",
    "si": "slovenia",
    "se": "sweden",
    "gb": "united kingdom"}},
{
  "europe": {
    "va": "vatican city",
    "ch": "switzerland",
    "ad": "andorra",
    "ee": "estonia",
    "is": "iceland",
    "am": "armenia",
    "al": "albania",
    "cz": "czech republic",
    "ge": "georgia",
    "at": "austria",
    "ie": "ireland",
    "gi": "gibraltar",
    "gr": "greece",
    "nl": "netherlands",
    "pt": "portugal",
    "no": "norway",
    "lv": "latvia",
    "lt": "lithuania",
    "lu": "luxembourg",
    "es": "spain",
    "it": "italy",
    "ro": "romania",
    "pl": "poland",
    "be": "belgium",
    "fr": "france",
    "bg": "bulgaria",
    "dk": "denmark",
    "hr": "croatia",
    "de": "germany",
    "hu": "hungary",
    "ba": "bosnia/herzegovina",
    "fi": "finland",
    "by": "belarus",
    "fo": "faroe islands",
    "mc": "monaco",
    "cy": "cyprus",
    "mk": "macedonia",
    "sk": "slovakia",
    "mt": "malta",
    "si": "slovenia",
    "sm": "san marino",
    "se": "sweden",
    "gb": "united kingdom"}},
{
  "oceania": {
    "ck": "cook islands",
    "pw": "palau",
    "tv": "tuvalu",
    "na": "nauru",
    "ki": "kiribati",
    "mh": "marshall islands",
    "nu": "niue",
    "to": "tonga",
    "nz": "new zealand",
    "au": "australia",
    "vu": "vanuatu",
    "sb": "solomon islands",
    "ws": "samoa",
    "fj": "fiji",
    "fm": "micronesia"}},
{
  "africa": {
    "gw": "guinea-bissau",
    "zm": "zambia",
    "ci": "ivory coast",
    "eh": "western sahara",
    "gq": "equatorial guinea",
    "eg": "egypt",
    "cg": "congo",
    "cf": "central african republic",
    "ao": "angola",
    "ga": "gabon",
    "et": "ethiopia",
    "gn": "guinea",
    "gm": "gambia",
    "zw": "zimbabwe",
    "cv": "cape verde",
    "gh": "ghana",
    "rw": "rwanda",
    "tz": "tanzania",
    "cm": "cameroon",
    "na": "namibia",
    "ne": "niger",
    "ng": "nigeria",
    "tn": "tunisia",
    "lr": "liberia",
    "ls": "lesotho",
    "tg": "togo",
    "td": "chad",
    "er": "eritrea",
    "ly": "libya",
    "bf": "burkina faso",
    "dj": "djibouti",
    "sl": "sierra leone",
    "bi": "burundi",
    "bj": "benin",
    "za": "south africa",
    "bw": "botswana",
    "dz": "algeria",
    "sz": "swaziland",
    "mg": "madagascar",
    "ma": "morocco",
    "ke": "kenya",
    "ml": "mali",
    "km": "comoros",
    "st": "sao tome and principe",
    "mu": "mauritius",
    "mw": "malawi",
    "so": "somalia",
    "sn": "senegal",
    "mr": "mauritania",
    "sc": "seychelles",
    "ug": "uganda",
    "sd": "sudan",
    "mz": "mozambique"}},
{
  "asia": {
    "mn": "mongolia",
    "cn": "china",
    "af": "afghanistan",
    "am": "armenia",
    "vn": "vietnam",
    "ge": "georgia",
    "in": "india",
    "az": "azerbaijan",
    "id": "indonesia",
    "ru": "russia",
    "la": "laos",
    "tw": "taiwan",
    "tr": "turkey",
    "lk": "sri lanka",
    "tm": "turkmenistan",
    "tj": "tajikistan",
    "pg": "papua new guinea",
    "th": "thailand",
    "np": "nepal",
    "pk": "pakistan",
    "ph": "philippines",
    "bd": "bangladesh",
    "ua": "ukraine",
    "bn": "brunei",
    "jp": "japan",
    "bt": "bhutan",
    "hk": "hong kong",
    "kg": "kyrgyzstan",
    "uz": "uzbekistan",
    "mm": "burma (myanmar)",
    "sg": "singapore",
    "mo": "macau",
    "kh": "cambodia",
    "kr": "south korea",
    "mv": "maldives",
    "kz": "kazakhstan",
    "my": "malaysia"}},
{
  "north america": {
    "gt": "guatemala",
    "ag": "antigua and barbuda",
    "vg": "british virgin islands",
    "ai": "anguilla",
    "vi": "us virgin islands",
    "ca": "canada",
    "gd": "grenada",
    "aw": "aruba",
    "cr": "costa rica",
    "cu": "cuba",
    "pr": "puerto rico",
    "ni": "nicaragua",
    "tt": "trinidad and tobago",
    "gp": "guadeloupe",
    "pa": "panama",
    "do": "dominican republic",
    "dm": "dominica",
    "bb": "barbados",
    "ht": "haiti",
    "jm": "jamaica",
    "hn": "honduras",
    "bs": "bahamas, the",
    "bz": "belize",
    "sx": "sint maarten",
    "sv": "el salvador",
    "us": "united states",
    "mq": "martinique",
    "ms": "montserrat",
    "ky": "cayman islands",
    "mx": "mexico"}},
{
  "south america": {
    "gd": "south georgia",
    "py": "paraguay",
    "co": "colombia",
    "ve": "venezuela",
    "cl": "chile",
    "sr": "suriname",
    "bo": "bolivia",
    "ec": "ecuador",
    "gf": "french guiana",
    "ar": "argentina",
    "gy": "guyana",
    "br": "brazil",
    "pe": "peru",
    "uy": "uruguay",
    "fk": "falkland islands"}},
{
  "middle east": {
    "om": "oman",
    "lb": "lebanon",
    "iq": "iraq",
    "ye": "yemen",
    "ir": "iran",
    "bh": "bahrain",
    "sy": "syria",
    "qa": "qatar",
    "jo": "jordan",
    "kw": "kuwait",
    "il": "israel",
    "ae": "united arab emirates",
    "sa": "saudi arabia"}}
])JSON";

// Read from the current deployment settings when the object is built; a later change of those
// settings does not reach an existing object, whose requestUrl has to be set instead.
std::string UserLocationIP::REQUEST_INFO_URL() {
    return DeploymentSettings::Current().locationUrl;
}

// Builds the lookup table from the embedded text. If that text does not parse to an array, the
// table stays empty and the object still works for country queries, while GetRegion returns an
// empty string for every code.
UserLocationIP::UserLocationIP() : requestUrl(REQUEST_INFO_URL()) {
    auto table = JsonService().Parse(COUNTRY_REGION_DB);
    if (!table || !table->is_array()) {
        eng::Log::Error("the built-in region table does not read");
        return;
    }
    // Each array element is an object whose key is the region name and whose value maps codes to
    // names. The outer array is what fixes the lookup order: regions are appended as they are met,
    // so moving an element in the text changes the answer for a country listed under two regions.
    for (const auto& entry : *table)
        for (const auto& [region, countries] : entry.items()) {
            std::map<std::string, std::string> codes;
            // A country name that is not a JSON string would make get throw out of the
            // constructor, so every entry in the table must be a plain code and name pair.
            for (const auto& [code, name] : countries.items())
                codes.emplace(code, name.get<std::string>());
            m_RegionDB.emplace_back(region, std::move(codes));
        }
}

// Destroying m_Alive, the only strong reference, expires the weak pointer held by a pending
// handler. The request itself is not cancelled here; its answer is dropped on arrival and its
// callback is never called.
UserLocationIP::~UserLocationIP() {
    *m_Alive = false;
}

// Sends one request and reports through the callback, which may be empty. Nothing stops a second
// call while the first is open: each gets its own callback, and the successful answer that arrives
// last is the one kept.
void UserLocationIP::RequestInfo(std::function<void(bool)> callback) {
    eng::HttpRequest request{.url = requestUrl};
    request.timeoutSeconds = REQUEST_TIMEOUT_SECONDS;
    request.maxResponseBytes = 64 * 1024;
    // The handler holds only a weak reference; a strong copy would keep the flag alive and defeat
    // the check made when the answer arrives.
    std::weak_ptr<bool> alive = m_Alive;
    eng::HttpClient::Shared().Send(
        std::move(request), [this, alive, callback](eng::HttpResponse response) {
            // Has to come before any use of this, since the module may have been destroyed while
            // the request was open.
            if (alive.expired()) return;
            // Capturing by reference is enough because done is used only inside this handler and
            // never outlives it.
            auto done = [&](bool ok) {
                if (callback) callback(ok);
            };
            if (!response.ok()) {
                eng::Log::Warning("Error get location info: " + response.error);
                return done(false);
            }
            eng::Log::Info(response.body);
            std::string why;
            // Parsed into a separate object, so a body that does not read leaves the country from
            // an earlier success untouched.
            auto info = JsonService().FromJson<CountryInfoIP>(response.body, &why);
            if (!info) {
                eng::Log::Warning("location info unreadable: " + why);
                return done(false);
            }
            // The record and its flag are set before the callback runs, so the callback can query
            // the country and region at once. The flag is never cleared again: after one success,
            // a later failed request still leaves IsHasInfo true with the older record.
            m_Info = std::move(*info);
            m_IsHasInfo = true;
            done(true);
        });
}

// Uses only the country code; the region field that came with the record plays no part. For
// example "DE" becomes "de", is found under "gdpr", and the search ends there although "europe"
// lists it too.
std::string UserLocationIP::GetRegion() const {
    if (m_Info.countryCode.empty()) return {};
    std::string code = m_Info.countryCode;
    // The table's keys are lower case and the map compares exactly, so an upper-case code would
    // never match. The parameter is unsigned char because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first region that lists the code wins: "ge" appears under both "europe" and "asia" and
    // gives "europe". A code found in no region falls through to the empty string.
    for (const auto& [region, countries] : m_RegionDB)
        if (countries.count(code)) return region;
    return {};
}

bool UserLocationIP::IsRegionGDPR() const {
    // In the editor the answer is true whatever the country, even before any request. Elsewhere a
    // missing or unlisted country gives false, so IsHasInfo is needed to tell "not GDPR" from "not
    // known yet".
    if (RunMode::IsEditor()) return true;
    return GetRegion() == "gdpr";
}

}  // namespace Qor
