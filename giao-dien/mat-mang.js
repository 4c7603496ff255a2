// Offline order page: for now it only says whether the program can reach its data.
(function () {
  "use strict";
  var line = document.getElementById("trang-thai");
  if (!window.OrvaneDesktop) {
    line.textContent = "Ứng dụng chưa sẵn sàng";
    line.className = "loi";
    return;
  }
  line.textContent = "Mất kết nối tới máy chủ. Đơn tạo ở đây được lưu trên máy này.";
})();
