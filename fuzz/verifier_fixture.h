#pragma once
// Made by fuzz_seeds together with corpus/fuzz_verifier/: the producer's
// certificate that the seeds are signed with, and the span digests that its key
// signed. No other span digest can ever be signed by that key.

namespace verifier_fixture {

inline constexpr char TRUSTED_CERTIFICATE_PEM[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIEPzCCAqegAwIBAgIFICQBAQEwDQYJKoZIhvcNAQELBQAwUDELMAkGA1UEBhMC\n"
    "UEwxGzAZBgNVBAoMElZlcm1pa28gU3AuIHogby5vLjEkMCIGA1UEAwwbVmVybWlr\n"
    "byAtIHBvZHBpcyBkb2t1bWVudG93MB4XDTI0MDEwMTAwMDAwMFoXDTQ5MTIzMTIz\n"
    "NTk1OVowUDELMAkGA1UEBhMCUEwxGzAZBgNVBAoMElZlcm1pa28gU3AuIHogby5v\n"
    "LjEkMCIGA1UEAwwbVmVybWlrbyAtIHBvZHBpcyBkb2t1bWVudG93MIIBojANBgkq\n"
    "hkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAo35+EVobtk6jESi7RdTRbeA1rCJdu8r7\n"
    "r6n641iC9qQdH3vgbDHnWvMfF8zLfJ6F8q0MC1Zvly0JVvLTG/7i0C9qAxlrNFio\n"
    "aKncARI1WULc7lqHKGiHPtCwbwgc7BO8zEaeCNmgngEEMecuQHY1Xb9x4zHVnb5a\n"
    "H5gww1SeoL6q3PSI28g8ADwbKpkuWatbeg+oTi+Z4pEsnSgZ1TpXBNeRL4Mt+WLk\n"
    "ZFGVxwZdD3NMouYbVtjdMK/r8b6noiROLSSMB5d97zOJBud74Yv1pVJtY/BOh0Ne\n"
    "zZrFGalcvUymsxC2KXn1yLmuaWMBVf4XbdFlIKKgYYxTDNS8pVvRvsmMQDFKgQ0L\n"
    "ETg66nydj0T+huF4SdgFw+LZ+O67xa0rP8kr6G7k91fD5eLpzQ19ngAVQL7nQoNh\n"
    "KadgFoCAzQhhUeEs54dDg9azle5ky1tF95MRnVfUbwqzhUUvWZT+Ib9I825+pLhr\n"
    "z8x+LmNgEJGb7nFPw9AG50C+YykWvzHxAgMBAAGjIDAeMAwGA1UdEwEB/wQCMAAw\n"
    "DgYDVR0PAQH/BAQDAgbAMA0GCSqGSIb3DQEBCwUAA4IBgQBurrDHteHrv5rxuMJW\n"
    "k1/hdhxmPmhLHWGTLzkXyPUtQUpMEEVMuuGjufO1W+zHEPbCMVQ4FfJ0lA/pPSY5\n"
    "E10RyuMKv2X2FRabKIDqrNl91neB4nC+cPkSrDf/4ebobW4giigLhm+ffU9og9Il\n"
    "7N1K2Trdvvrgv44XH9QVDga9IMNJUppD58Pr/Gpic7N5UE8Vdn3axJoDgbEbl5tm\n"
    "e6JG1GCFJxSiet1Os9lByyRPt0YgWPIVqxnyHRyd908VFWgu8pkr9phXRzpjMkCI\n"
    "NTTmu1GVcVHHujzIJpV62WHmEZXDk9DafMl7WBvRP1jx/rSO6syuUGlJ4Sa1tsgu\n"
    "RgH0na9uwzYLK2Pj/IVpMplo7SFcWH2608u3iHwT9G7l1W1z8bUxZ2hX1PBPAQLQ\n"
    "dT+fEWppkwnKHUoCugz1JNeaNUKrWUkr7wGork0TGSGDMoTaWaSis0v+PlEEYnBh\n"
    "IDCsCNlPUpuy2RfQupfnr6IrBP+EQRvaP5czMKP3NbC3UhI=\n"
    "-----END CERTIFICATE-----\n"
    "";

inline constexpr const char* SIGNED_SPAN_DIGESTS[] = {
    "0a9cc73f8422e7f1fcc242f15d0ec680be2c872d5330fe6453e75200f4585a41",
    "24f2038a3049eba5cee75426bb3837282fbd69ee5bbd60bfc791a3f61e58db04",
    "623ae52d42368d33b2db384f76e355b68c8b93a58193b21accc7a358c091d21e",
    "7ca0c60147af892d3f5b274bdf8b545c1d9318d2708038c97ba65b0c74f618b3",
    "a04592f852f88c3643adeec46bcd75456bf448f4d3b553e99e53b66acc037b8e",
    "c22bf4eafc3e05738e58646e971d673d19eb442d3d0074b1b1e32bd8fb21ed1d",
    "c267dbef23a9963622eb3a419345101e44c7212f31a85962256a84f43e2b7660",
    "ca0d21c191b23dec1a310655da201b5c88afc9ec0cc5ac67189235bbf272a3a8",
    "e64a3a4cace6f923428bab0791e1de389db0bf25536c113a4a7575652f34e386",
};

}  // namespace verifier_fixture
