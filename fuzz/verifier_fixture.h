/*
 * Generated header that fuzz_seeds writes in the same run as corpus/fuzz_verifier: the PEM of the
 * producer certificate the seeds carry, and the SHA-256 over the signed spans of each seed that
 * the producer's key signed with PKCS#1 v1.5 over SHA-256. fuzz_verifier writes the PEM to a file
 * to verify against, and stops if a genuine verdict has a span digest that is not in the list. A
 * new run of fuzz_seeds makes a new key, so this header and that corpus must be replaced together.
 */
#pragma once
// Made by fuzz_seeds together with corpus/fuzz_verifier/: the producer's
// certificate that the seeds are signed with, and the span digests that its key
// signed. No other span digest can ever be signed by that key.

namespace verifier_fixture {

// One PEM text made of adjacent literals, one per PEM line with its \n kept; the final empty
// literal comes from the line break that ends the PEM.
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

// Lowercase hex in ascending order, nine entries, because fuzz_seeds collects them in a std::set;
// fuzz_verifier matches them by exact string comparison, so case matters.
inline constexpr const char* SIGNED_SPAN_DIGESTS[] = {
    "2f9af60789c7759ecbbde27cda7bc6ccb1d88011e2d445fdbe5e4dda624711cb",
    "5181418a601b0cd3017fa8187d7408c2351d54db49e673bdf6e1238456a57b5a",
    "518f4d68811b1f1dd39b92d6434f8ec0e6971762a91a06bb5b32e8b2ee159f76",
    "7e615fbbadce0cb0ada983f39b26f471753411bd68e439339ece52d2e720a48d",
    "863b66feaab4094a86ef37ca84159fc5c81316452a54d6a384c0a89863e3b85f",
    "9c0d0fdfe4924b4b322691fdd471cb3d047f89c246101ae2153b3ff141ca8702",
    "a6fd6b9d5d4bd13735b89ce0cfb9d8fb0bd5a43151c1e6bf63e680f02cd30bb4",
    "d160f28b1a80bb37cb842c9d8d88e6bf1566f251fbcbb6466b8fe654fae0c887",
    "fedf37d9904919e9b74338950614cb9e0f41fbcad4400f85c8e43a2282f2622a",
};

}  // namespace verifier_fixture
