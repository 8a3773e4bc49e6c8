/*
 * Turns a read settings reply into a new CoreSettings. parseTerminalConfiguration hands each
 * wrapper of the reply to its list parser, and these parsers share one template, convert, which
 * makes an entry for each wire element and lets a lambda copy the fields. Wire values pass through
 * text, number or integer; a value they refuse leaves its field unset, and the entry stays in the
 * list.
 */
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"

#include "Nebrik/common/src/CoreCurrencyTable.h"

namespace trovix {

namespace {

using Field = GDJSONModel::Field;

// Does not convert: a JSON number 12 gives nothing here, not "12".
CorePropertyObject::Text text(const Field& v) {
    if (v && v->ifText()) return *v->ifText();
    return std::nullopt;
}

CorePropertyObject::Number number(const Field& v) {
    if (!v || v->ifBool()) return std::nullopt;
    return v->toDouble();
}

CorePropertyObject::IntegerNumber integer(const Field& v) {
    // Refuses booleans for the same reason as number does.
    if (!v || v->ifBool()) return std::nullopt;
    return v->toSigned();
}

// One new entry per wire element of class W, in order.
template <class C, class W, class Copy>
CorePropertyObject::SharedList<C> convert(const GDRLElementList* wrapper, Copy copy) {
    auto out = std::make_shared<std::vector<std::shared_ptr<C>>>();
    // A missing wrapper gives an empty list, not null, so the settings setters are handed a list
    // in either case.
    if (!wrapper) return out;
    for (const auto& element : wrapper->list().elementsOf<W>()) {
        auto entry = std::make_shared<C>();
        copy(*element, *entry);
        out->push_back(std::move(entry));
    }
    return out;
}

}  // namespace

std::shared_ptr<CoreSettings> GDRLParserUtil::parseTerminalConfiguration(
    const GDRLTerminalConfiguration& configuration) {
    auto settings = std::make_shared<CoreSettings>();
    settings->setTaxList(parseTerminalTaxes(configuration.terminalTaxes().get()));
    settings->setTipList(parseTerminalTips(configuration.terminalTips().get()));
    // Stays 0 unless the first entry is a text; later ones are not looked at, so "EUR", "USD"
    // looks up "EUR" alone.
    CoreCurrency currency = 0;
    // The wrapper is tested before its list, and the list for emptiness before front(), which
    // needs an element.
    if (configuration.currencies() && !configuration.currencies()->currency().empty()) {
        const platform::Value& first = configuration.currencies()->currency().front();
        if (first.ifText()) currency = CoreCurrencyTable::currencyForCode(*first.ifText());
    }
    settings->setCurrency(currency);
    settings->setFeatures(configuration.getFeatures());
    settings->setApplicationList(parseApplications(configuration.applications().get()));
    settings->setCaCertificateList(parseCaCertificates(configuration.caCertificates().get()));
    settings->setEmvTagList(parseEmvTags(configuration.emvTags().get()));
    if (const auto& m = configuration.merchantDetails()) {
        // All arguments have the same type and go by position, so the compiler would not catch a
        // swapped pair.
        settings->setMerchantDetails(std::make_shared<CoreMerchantDetails>(
            text(m->name()), text(m->city()), text(m->address1()), text(m->address2()), text(m->address3()),
            text(m->country()), text(m->phone())));
    }
    return settings;
}

CorePropertyObject::SharedList<CoreTax> GDRLParserUtil::parseTerminalTaxes(const GDRLTerminalTaxes* taxes) {
    return convert<CoreTax, GDRLTerminalTax>(taxes, [](const GDRLTerminalTax& w, CoreTax& c) {
        c.setName(text(w.name()));
        c.setPercentage(number(w.percentage()));
        c.setUid(text(w.uid()));
    });
}

CorePropertyObject::SharedList<CoreTip> GDRLParserUtil::parseTerminalTips(const GDRLTerminalTips* tips) {
    return convert<CoreTip, GDRLTerminalTip>(tips, [](const GDRLTerminalTip& w, CoreTip& c) {
        c.setUid(text(w.uid()));
        // The test only skips the setter for an unset value; one that number refuses still reaches
        // it, as unset.
        if (w.percentage()) c.setPercentage(number(w.percentage()));
        if (w.amount()) c.setAmount(number(w.amount()));
        c.setTipType(text(w.tipType()));
    });
}

CorePropertyObject::SharedList<CoreApplication> GDRLParserUtil::parseApplications(
    const GDRLApplications* applications) {
    return convert<CoreApplication, GDRLApplication>(applications, [](const GDRLApplication& w, CoreApplication& c) {
        c.setApplicationMatchType(integer(w.applicationMatchType()));
        c.setCard(text(w.card()));
        c.setIdentifier(text(w.identifier()));
        c.setVersion(text(w.version()));
    });
}

CorePropertyObject::SharedList<CoreCaCertificate> GDRLParserUtil::parseCaCertificates(
    const GDRLCaCertificates* certificates) {
    return convert<CoreCaCertificate, GDRLCaCertificate>(
        certificates, [](const GDRLCaCertificate& w, CoreCaCertificate& c) {
            c.setCertificate(text(w.certificate()));
            // The exponent is taken as text, so a JSON number would leave it unset.
            c.setExponent(text(w.exponent()));
            c.setRid(text(w.rid()));
        });
}

CorePropertyObject::SharedList<CoreEmvTag> GDRLParserUtil::parseEmvTags(const GDRLEmvTags* tags) {
    return convert<CoreEmvTag, GDRLEmvTag>(tags, [](const GDRLEmvTag& w, CoreEmvTag& c) {
        // Only this field goes through integer; a JSON number in one of the fields below leaves it
        // unset.
        c.setDecimal(integer(w.decimal()));
        c.setEmvDescription(text(w._description()));
        c.setHex(text(w.hex()));
        c.setValue(text(w.value()));
    });
}

}  // namespace trovix
