// Addresses of the maker's web services the page links to. Settings of the build: change
// them here (the page's content-security policy is generated from COMMUNITY_ORIGIN).
export const COMMUNITY_ORIGIN = 'https://www.quorvel.example';
export const COMMUNITY_PAGE_URL = `${COMMUNITY_ORIGIN}/community`;
export const COMMUNITY_QR_URL = `${COMMUNITY_ORIGIN}/api/community-qr`;
export const FUYAO_ADMIN_URL = 'https://fuyao.quorvel.example/admin';
